// The development switch of the cloud address: Ctrl/Cmd+Shift+U moves the core between the
// production service and a local development server. Only development builds have it: the key
// stored for production would otherwise be sent to whatever program listens on the local port.
import { merrowGetBaseUrl, merrowSetBaseUrl } from "../client";
import { isTextEntryElement, type EntryLike } from "../common/textEntry";
import { MERROW_PRODUCTION_URL } from "../config/merrowService";
import { IS_DEV_BUILD } from "../config/devBuild";
import { switchTargetFrom, switchToast, type SwitchToast } from "./merrowAddresses";
import { createObservable } from "./observable";
import { failureMessage } from "./syncLog";

const SWITCH_TOAST_MS = 3500;

export interface ApiSwitchState {
  /** The base address as the switch last read it. */
  baseUrl: string;
  busy: boolean;
  toast: SwitchToast | null;
}

export const apiSwitchState = createObservable<ApiSwitchState>({ baseUrl: MERROW_PRODUCTION_URL, busy: false, toast: null });

let toastTimer: ReturnType<typeof setTimeout> | undefined;

function showToast(toast: SwitchToast): void {
  clearTimeout(toastTimer);
  apiSwitchState.set({ toast });
  toastTimer = setTimeout(() => apiSwitchState.set({ toast: null }), SWITCH_TOAST_MS);
}

/** The switch's first read; production when the core cannot say. */
export async function readSwitchBaseUrl(): Promise<void> {
  const baseUrl = await merrowGetBaseUrl().catch(() => MERROW_PRODUCTION_URL);
  apiSwitchState.set({ baseUrl });
}

export async function switchMerrowApiUrl(): Promise<void> {
  if (apiSwitchState.get().busy) return;
  apiSwitchState.set({ busy: true });
  try {
    const oldUrl = await merrowGetBaseUrl();
    await merrowSetBaseUrl(switchTargetFrom(oldUrl));
    const newUrl = await merrowGetBaseUrl();
    apiSwitchState.set({ baseUrl: newUrl });
    showToast(switchToast(oldUrl, newUrl));
  } catch (error) {
    showToast({ variant: "warn", message: `Failed to switch API URL: ${failureMessage(error)}` });
  } finally {
    apiSwitchState.set({ busy: false });
  }
}

interface SwitchKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: unknown;
}

/**
 * Whether this key press asks for the switch: Ctrl/Cmd+Shift+U outside any editable field, in a
 * development build, while no switch is under way.
 */
export function isApiSwitchKey(event: SwitchKey, devBuild = IS_DEV_BUILD): boolean {
  if (!devBuild || apiSwitchState.get().busy) return false;
  if (event.key.toLowerCase() !== "u" || !event.shiftKey || !(event.ctrlKey || event.metaKey)) return false;
  return !isTextEntryElement(event.target as EntryLike | null);
}
