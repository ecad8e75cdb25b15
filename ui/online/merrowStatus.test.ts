// The key check, the status cache and the admin-mode state, on fake timers and a table bridge.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Reply } from "../testing/recordingBridge";

const ADMIN = { isPlatformSuperAdmin: true };
const USER = { isPlatformSuperAdmin: false };

async function load(replies: Record<string, Reply>) {
  vi.resetModules();
  const { recordingBridge } = await import("../testing/recordingBridge");
  const calls = recordingBridge(replies);
  return {
    status: await import("./merrowStatus"),
    admin: await import("./adminMode"),
    navbar: await import("./navbarCloud"),
    statusCalls: () => calls.filter((c) => c.name === "merrow_get_status").length,
    calls,
  };
}

// The first import compiles the client's module graph; on a busy machine that outlasts a test's time.
beforeAll(async () => {
  await import("../testing/recordingBridge");
  await import("./navbarCloud");
}, 60_000);

beforeEach(() => vi.useFakeTimers({ now: new Date("2026-03-01T10:00:00Z") }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("hasMerrowApiKey", () => {
  it.each([
    { key: null, has: false },
    { key: "", has: false },
    { key: " ", has: true }, // not trimmed
    { key: "mk_1", has: true },
  ])("$key → $has", async ({ key, has }) => {
    const m = await load({ merrow_get_api_key: key });
    expect(await m.status.hasMerrowApiKey()).toBe(has);
  });

  it("rejects when the key cannot be read", async () => {
    const m = await load({ merrow_get_api_key: () => Promise.reject("no secret service") });
    await expect(m.status.hasMerrowApiKey()).rejects.toBe("no secret service");
  });
});

describe("status cache", () => {
  it("is valid for 480000 ms after storing, and null one ms later", async () => {
    const m = await load({});
    m.status.setMerrowStatusCache(ADMIN);
    vi.advanceTimersByTime(480_000);
    expect(m.status.peekMerrowStatusCache()).toBe(ADMIN);
    vi.advanceTimersByTime(1);
    expect(m.status.peekMerrowStatusCache()).toBeNull();
  });

  it("one request in flight serves every caller; a valid cache answers without one; force asks again", async () => {
    const m = await load({ merrow_get_status: ADMIN });
    const [a, b] = await Promise.all([m.status.getMerrowStatusCached(), m.status.getMerrowStatusCached()]);
    expect(a).toBe(ADMIN);
    expect(b).toBe(ADMIN);
    expect(m.statusCalls()).toBe(1);
    await m.status.getMerrowStatusCached();
    expect(m.statusCalls()).toBe(1);
    await m.status.getMerrowStatusCached({ force: true });
    expect(m.statusCalls()).toBe(2);
  });

  it("a failed request rejects and leaves the cache as it was", async () => {
    const m = await load({ merrow_get_status: () => Promise.reject("unauthorized") });
    m.status.setMerrowStatusCache(USER);
    await expect(m.status.getMerrowStatusCached({ force: true })).rejects.toBe("unauthorized");
    expect(m.status.peekMerrowStatusCache()).toBe(USER);
    // the failed request is forgotten: the next read asks again
    await expect(m.status.getMerrowStatusCached({ force: true })).rejects.toBe("unauthorized");
    expect(m.statusCalls()).toBe(2);
  });

  it("storing or clearing the key empties the cache, and a status asked for the old key never fills it", async () => {
    let answer: (status: unknown) => void = () => {};
    const m = await load({ merrow_get_status: () => new Promise((resolve) => (answer = resolve)), merrow_store_api_key: null, merrow_clear_api_key: null });
    const early = m.status.getMerrowStatusCached();
    await m.status.storeMerrowApiKey("mk_2");
    answer(ADMIN);
    expect(await early).toBe(ADMIN);
    expect(m.status.peekMerrowStatusCache()).toBeNull();
    m.status.setMerrowStatusCache(USER);
    await m.status.clearMerrowApiKey();
    expect(m.status.peekMerrowStatusCache()).toBeNull();
    expect(m.calls.map((c) => c.name)).toEqual(["merrow_get_status", "merrow_store_api_key", "merrow_clear_api_key"]);
  });

  it("the background refresh answers a valid cache at once and again from the cache; with none, a forced request", async () => {
    const m = await load({ merrow_get_status: USER });
    const seen: [unknown, boolean][] = [];
    m.status.setMerrowStatusCache(ADMIN);
    m.status.refreshMerrowStatusInBackground((status, isAdmin) => seen.push([status, isAdmin]));
    expect(seen).toEqual([[ADMIN, true]]);
    await vi.runAllTimersAsync();
    expect(seen).toEqual([[ADMIN, true], [ADMIN, true]]);
    expect(m.statusCalls()).toBe(0);

    vi.advanceTimersByTime(480_001);
    m.status.refreshMerrowStatusInBackground((status, isAdmin) => seen.push([status, isAdmin]));
    await vi.runAllTimersAsync();
    expect(seen.at(-1)).toEqual([USER, false]);
    expect(m.statusCalls()).toBe(1);
  });

  it("a failed background refresh answers null, not an administrator", async () => {
    const m = await load({ merrow_get_status: () => Promise.reject("unauthorized") });
    const onStatus = vi.fn();
    m.status.refreshMerrowStatusInBackground(onStatus);
    await vi.runAllTimersAsync();
    expect(onStatus.mock.calls).toEqual([[null, false]]);
  });
});

describe("admin mode", () => {
  it("a stored switch counts only when loaded after the account was allowed", async () => {
    const m = await load({ get_setting: "1", save_setting: null });
    const { admin } = m;
    await admin.loadAdminModeSetting(); // after a restart: not allowed yet
    expect(admin.getAdminModeState()).toEqual({ allowed: false, enabled: false });
    admin.setAdminModeAllowed(true);
    expect(admin.getAdminModeState()).toEqual({ allowed: true, enabled: false });
    await admin.loadAdminModeSetting();
    expect(admin.isAdminModeOn(admin.getAdminModeState())).toBe(true);
    admin.setAdminModeAllowed(false); // losing the right clears the switch
    expect(admin.getAdminModeState()).toEqual({ allowed: false, enabled: false });
  });

  it.each([
    { stored: "1", on: true },
    { stored: "true", on: true },
    { stored: "0", on: false },
    { stored: "yes", on: false },
    { stored: null, on: false },
  ])("stored $stored → on $on", async ({ stored, on }) => {
    const m = await load({ get_setting: stored });
    m.admin.setAdminModeAllowed(true);
    await m.admin.loadAdminModeSetting();
    expect(m.admin.getAdminModeState().enabled).toBe(on);
  });

  it("a failed read leaves the switch as it was", async () => {
    const m = await load({ get_setting: () => Promise.reject("db locked") });
    m.admin.setAdminModeAllowed(true);
    m.admin.setAdminModeEnabled(true);
    await m.admin.loadAdminModeSetting();
    expect(m.admin.getAdminModeState()).toEqual({ allowed: true, enabled: true });
  });

  it("setting the switch stores what results: on only while allowed", async () => {
    const m = await load({ save_setting: () => Promise.reject("disk full") });
    const listener = vi.fn();
    m.admin.subscribeAdminMode(listener);
    m.admin.setAdminModeEnabled(true);
    m.admin.setAdminModeAllowed(true);
    m.admin.setAdminModeEnabled(true);
    await vi.runAllTimersAsync();
    expect(m.admin.getAdminModeState()).toEqual({ allowed: true, enabled: true });
    expect(m.calls.map((c) => c.args.value)).toEqual(["0", "1"]);
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it.each([
    { why: "an administrator", replies: { merrow_get_api_key: "mk", merrow_get_status: ADMIN }, on: true },
    { why: "not an administrator", replies: { merrow_get_api_key: "mk", merrow_get_status: USER }, on: false },
    { why: "no key", replies: { merrow_get_api_key: null, merrow_get_status: ADMIN }, on: false },
    { why: "a failed status", replies: { merrow_get_api_key: "mk", merrow_get_status: () => Promise.reject("unauthorized") }, on: false },
  ])("the pages' reload: $why", async ({ replies, on }) => {
    const m = await load({ get_setting: "1", ...replies });
    await m.admin.reloadAdminMode();
    expect(m.admin.getAdminModeState().allowed).toBe(on);
    // the switch is taken up by the next load
    await m.admin.reloadAdminMode();
    expect(m.admin.isAdminModeOn(m.admin.getAdminModeState())).toBe(on);
  });
});

describe("the navigation bar's admin check", () => {
  it.each([
    { why: "no key", key: null, cached: ADMIN, path: "/zevuzoreduz", answers: [false], requests: 0 },
    { why: "cached, on an editor route", key: "mk", cached: ADMIN, path: "/zevuzoreduz/t1", answers: [true], requests: 0 },
    { why: "cached, elsewhere: the refresh answers from the cache again", key: "mk", cached: ADMIN, path: "/recipes", answers: [true, true, true], requests: 0 },
    { why: "nothing cached, on an editor route", key: "mk", cached: null, path: "/zevuzoreduz/t1/proofread", answers: [false], requests: 1 },
    { why: "the key read fails", key: () => Promise.reject("no secret service"), cached: ADMIN, path: "/recipes", answers: [false], requests: 0 },
  ])("$why", async ({ key, cached, path, answers, requests }) => {
    const m = await load({ merrow_get_api_key: key, merrow_get_status: USER });
    if (cached) m.status.setMerrowStatusCache(cached);
    const seen: boolean[] = [];
    await m.navbar.checkAdminOnRoute(path, (allowed) => seen.push(allowed));
    await vi.runAllTimersAsync();
    expect(seen).toEqual(answers);
    expect(m.statusCalls()).toBe(requests);
  });
});
