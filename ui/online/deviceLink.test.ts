// The device pairing on fake timers and a table bridge: what ends it, what keeps it polling, one
// poll in flight, late answers ignored, and the device name.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { InvokeArgs } from "../client";
import type { Reply } from "../testing/recordingBridge";
import type { DeviceLinkOptions } from "./deviceLink";

const LINK = { code: "AB CD/1", pollUrl: "https://svc.test/poll?code=1", expiresAt: "2030-01-01T00:00:00.000Z" };

/** Poll answers handed out in turn; an entry that is a function holds its answer back. */
function pollReplies(answers: (unknown | (() => Promise<unknown>))[]) {
  let next = 0;
  return () => {
    const answer = answers[Math.min(next++, answers.length - 1)];
    return typeof answer === "function" ? (answer as () => Promise<unknown>)() : answer;
  };
}

async function load(replies: Record<string, Reply>, options: DeviceLinkOptions = {}) {
  vi.resetModules();
  const { recordingBridge } = await import("../testing/recordingBridge");
  const calls = recordingBridge({
    merrow_link_device: LINK,
    merrow_get_base_url: "https://svc.test/",
    merrow_open_browser: null,
    merrow_store_api_key: null,
    merrow_get_api_key: "mk_new",
    // a sync was recorded before: only a forced run goes on to the handshake
    get_setting: "2026-01-01T00:00:00.000Z",
    merrow_run_initial_sync: () => Promise.reject("stop here"),
    ...replies,
  });
  const { createDeviceLink } = await import("./deviceLink");
  const link = createDeviceLink(() => options);
  const names = () => calls.map((c) => c.name);
  const argsOf = (name: string): InvokeArgs[] => calls.filter((c) => c.name === name).map((c) => c.args);
  return { link, calls, names, argsOf, state: () => link.state.get().linkState };
}

beforeAll(async () => {
  await import("../testing/recordingBridge");
  await import("./deviceLink");
}, 60_000);
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("device pairing", () => {
  it("asks for a code, opens no second page, and an approval with a key stores it, forces a sync and ends", async () => {
    const onConnected = vi.fn();
    const m = await load({ merrow_poll_link: pollReplies([{ status: "pending" }, { status: "approved" }, { status: "approved", apiKey: "mk_new" }]) }, { onConnected });
    await m.link.startLinking();
    expect(m.state()).toEqual({ kind: "linking", ...LINK });
    await vi.advanceTimersByTimeAsync(0);
    expect(m.argsOf("merrow_link_device")).toEqual([{ deviceName: "Tavik on Desktop" }]);
    // the core opened the device page with the code: the interface opens none of its own
    expect(m.argsOf("merrow_open_browser")).toEqual([]);
    expect(m.argsOf("merrow_poll_link")).toEqual([]);
    await vi.advanceTimersByTimeAsync(2500);
    // "approved" without a key keeps polling
    await vi.advanceTimersByTimeAsync(2500);
    expect(m.state().kind).toBe("linking");
    expect(m.argsOf("merrow_store_api_key")).toEqual([]);
    await vi.advanceTimersByTimeAsync(2500);
    expect(m.argsOf("merrow_poll_link")).toEqual([{ pollUrl: LINK.pollUrl }, { pollUrl: LINK.pollUrl }, { pollUrl: LINK.pollUrl }]);
    expect(m.argsOf("merrow_store_api_key")).toEqual([{ key: "mk_new" }]);
    expect(onConnected).toHaveBeenCalledTimes(1);
    expect(m.state()).toEqual({ kind: "idle" });
    await vi.runAllTimersAsync();
    // forced: the recorded sync does not stop it; no further polls
    expect(m.names()).toContain("merrow_run_initial_sync");
    expect(m.argsOf("merrow_poll_link")).toHaveLength(3);
  });

  it.each([
    ["expired", { status: "expired" }, "The pairing code expired. Please try again."],
    ["consumed", { status: "consumed" }, "Code already used. Please try again."],
  ])("%s ends the pairing with its text", async (_name, answer, message) => {
    const m = await load({ merrow_poll_link: answer });
    await m.link.startLinking();
    await vi.advanceTimersByTimeAsync(2500 * 3);
    expect(m.state()).toEqual({ kind: "error", message });
    expect(m.argsOf("merrow_poll_link")).toHaveLength(1);
  });

  it.each([
    ["a failed poll", { merrow_poll_link: () => Promise.reject("network down") }, {}, "network down"],
    ["a failed key store", { merrow_poll_link: { status: "approved", apiKey: "k" }, merrow_store_api_key: () => Promise.reject(new Error("no keyring")) }, {}, "no keyring"],
    ["a failing onConnected", { merrow_poll_link: { status: "approved", apiKey: "k" } }, { onConnected: () => Promise.reject("reload failed") }, "reload failed"],
    ["a failed link request", { merrow_link_device: () => Promise.reject("offline") }, {}, "offline"],
  ])("%s ends in an error with its message", async (_name, replies, options, message) => {
    const m = await load(replies, options);
    await m.link.startLinking();
    await vi.advanceTimersByTimeAsync(2500 * 2);
    expect(m.state()).toEqual({ kind: "error", message });
  });

  it("keeps one poll in flight; its answer still ends the pairing, and no poll follows", async () => {
    let release: (answer: unknown) => void = () => {};
    const slow = () => new Promise((resolve) => (release = resolve));
    const m = await load({ merrow_poll_link: pollReplies([slow, { status: "approved", apiKey: "mk_new" }]) });
    await m.link.startLinking();
    await vi.advanceTimersByTimeAsync(2500 * 3);
    // the slow first poll is still out: the later ticks sent nothing
    expect(m.argsOf("merrow_poll_link")).toHaveLength(1);
    release({ status: "approved", apiKey: "mk_new" });
    await vi.advanceTimersByTimeAsync(0);
    expect(m.state()).toEqual({ kind: "idle" });
    await vi.advanceTimersByTimeAsync(2500 * 3);
    expect(m.argsOf("merrow_poll_link")).toHaveLength(1);
    expect(m.argsOf("merrow_store_api_key")).toHaveLength(1);
  });

  it("a late expired after an approval changes nothing", async () => {
    let releaseFirst: (answer: unknown) => void = () => {};
    let calls = 0;
    const m = await load({
      merrow_poll_link: () => (++calls === 1 ? new Promise((resolve) => (releaseFirst = resolve)) : { status: "approved", apiKey: "mk_new" }),
    });
    await m.link.startLinking();
    await vi.advanceTimersByTimeAsync(2500);
    // the user cancels and pairs again; the new pairing's poll approves
    m.link.cancelLinking();
    await m.link.startLinking();
    await vi.advanceTimersByTimeAsync(2500);
    expect(m.argsOf("merrow_store_api_key")).toEqual([]);
    releaseFirst({ status: "expired" });
    await vi.advanceTimersByTimeAsync(2500);
    expect(m.argsOf("merrow_store_api_key")).toEqual([{ key: "mk_new" }]);
    expect(m.state()).toEqual({ kind: "idle" });
  });

  it("cancel stops the timer and returns to idle; stopPolling only stops the timer", async () => {
    const m = await load({ merrow_poll_link: { status: "pending" } });
    await m.link.startLinking();
    m.link.cancelLinking();
    expect(m.state()).toEqual({ kind: "idle" });
    await vi.advanceTimersByTimeAsync(2500 * 4);
    expect(m.argsOf("merrow_poll_link")).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);

    await m.link.startLinking();
    m.link.stopPolling();
    await vi.advanceTimersByTimeAsync(2500 * 4);
    expect(m.state().kind).toBe("linking");
    expect(m.argsOf("merrow_poll_link")).toEqual([]);
  });

  it("names the device from the web view's platform, else Desktop", async () => {
    const { deviceName } = await import("./deviceLink");
    expect(deviceName({ userAgentData: { platform: "Linux" } })).toBe("Tavik on Linux");
    expect(deviceName({ userAgentData: { platform: "" } })).toBe("Tavik on Desktop");
    expect(deviceName({})).toBe("Tavik on Desktop");
    expect(deviceName(undefined)).toBe("Tavik on Desktop");
  });
});
