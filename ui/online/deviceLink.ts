// Pairing this device with a cloud account: the core asks the service for a code and opens its
// device page in the browser (the one page of a pairing), the user approves it there, and the poll
// hands over the device key. One poll is in flight at a
// time, and an answer that arrives after its pairing ended (cancelled, restarted, approved, expired)
// changes nothing, so a late "expired" never undoes an approval.
import { merrowLinkDevice, merrowPollLink } from "../client";
import { cancelScheduledMerrowSync, runMerrowSync } from "./merrowSync";
import { storeMerrowApiKey } from "./merrowStatus";
import { createObservable } from "./observable";
import { failureMessage } from "./syncLog";

const LINK_POLL_MS = 2500;
const LINK_EXPIRED = "The pairing code expired. Please try again.";
const LINK_CONSUMED = "Code already used. Please try again.";

export type LinkState =
  | { kind: "idle" }
  | { kind: "starting" }
  | { kind: "linking"; code: string; pollUrl: string; expiresAt: string }
  | { kind: "error"; message: string };

export interface DeviceLinkOptions {
  /** Awaited after the key is stored; the latest one given is used. */
  onConnected?: () => unknown;
  runInitialSync?: boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** "Tavik on " and the platform the web view reports, or "Desktop" when it reports none. */
export function deviceName(nav: unknown = globalThis.navigator): string {
  const platform = (nav as { userAgentData?: { platform?: unknown } } | undefined)?.userAgentData?.platform;
  return `Tavik on ${typeof platform === "string" && platform.trim() !== "" ? platform : "Desktop"}`;
}

export function createDeviceLink(options: () => DeviceLinkOptions) {
  const state = createObservable<{ linkState: LinkState }>({ linkState: { kind: "idle" } });
  const setLink = (linkState: LinkState) => state.set({ linkState });
  let timer: ReturnType<typeof setInterval> | undefined;
  // Each pairing has its own number; answers for an older one are dropped.
  let pairing = 0;
  let polling = false;
  const stillLinking = (mine: number) => mine === pairing && state.get().linkState.kind === "linking";

  function stopPolling(): void {
    clearInterval(timer);
    timer = undefined;
  }

  async function finishApproved(mine: number, apiKey: string): Promise<void> {
    stopPolling();
    await storeMerrowApiKey(apiKey);
    if (options().runInitialSync !== false) {
      cancelScheduledMerrowSync();
      runMerrowSync(true).catch(() => {});
    }
    await options().onConnected?.();
    if (stillLinking(mine)) setLink({ kind: "idle" });
  }

  async function poll(mine: number, pollUrl: string): Promise<void> {
    if (polling) return;
    polling = true;
    try {
      const answer = await merrowPollLink(pollUrl);
      if (!stillLinking(mine)) return;
      const apiKey = text(answer.apiKey);
      if (answer.status === "approved" && apiKey !== "") await finishApproved(mine, apiKey);
      else if (answer.status === "expired" || answer.status === "consumed") {
        stopPolling();
        setLink({ kind: "error", message: answer.status === "expired" ? LINK_EXPIRED : LINK_CONSUMED });
      }
    } catch (error) {
      if (stillLinking(mine)) {
        stopPolling();
        setLink({ kind: "error", message: failureMessage(error) });
      }
    } finally {
      polling = false;
    }
  }

  async function startLinking(): Promise<void> {
    stopPolling();
    const mine = ++pairing;
    setLink({ kind: "starting" });
    try {
      const answer = await merrowLinkDevice(deviceName());
      if (mine !== pairing) return;
      const link = { code: text(answer.code), pollUrl: text(answer.pollUrl), expiresAt: text(answer.expiresAt) };
      setLink({ kind: "linking", ...link });
      timer = setInterval(() => void poll(mine, link.pollUrl), LINK_POLL_MS);
    } catch (error) {
      if (mine === pairing) setLink({ kind: "error", message: failureMessage(error) });
    }
  }

  function cancelLinking(): void {
    stopPolling();
    pairing += 1;
    setLink({ kind: "idle" });
  }

  return { state, startLinking, cancelLinking, stopPolling };
}
