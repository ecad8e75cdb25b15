// The sync orchestrator and its scheduler, on fake timers and a table bridge: one run at a time,
// the last request wins, skips leave the state alone, failures carry their step, and a window that
// paints no frames still syncs.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Reply } from "../testing/recordingBridge";

type Modules = {
  sync: typeof import("./merrowSync");
  state: typeof import("./syncState");
  listSync: typeof import("./listSync");
  calls: { name: string; args: Record<string, unknown> }[];
};

const PUSHED = {
  accepted: { zevuzoreduz: 2, usageEvents: 3, sourceFiles: 0, notAKind: 5 },
  errors: [],
  batchCount: 1,
  billing: { plan: "pro", debitedAudCents: 12 },
};
const DIAGNOSTICS = { usageEventRows: 3, usageEventRowsWithCost: 3, replicateUsageRows: 1, replicateUsageRowsWithCost: 1, zevuzoreduzWithUsageEvents: 1 };

/** A connected device with no sync recorded, whose push is accepted. */
const connected = (over: Record<string, Reply> = {}): Record<string, Reply> => ({
  merrow_get_api_key: "mk_1",
  get_setting: null,
  save_setting: null,
  merrow_get_base_url: "http://127.0.0.1:9",
  merrow_run_initial_sync: { transcripts: [], recipes: [{ templateId: "a" }, { templateId: " " }, 3] },
  merrow_push_local_zevuzoreduz: PUSHED,
  merrow_get_sync_diagnostics: DIAGNOSTICS,
  ...over,
});

// the time after the frame wait, which in Node is its 250 ms limit and a zero-delay timer
const AT = "2026-03-01T10:00:00.251Z";

let logs: string[];
let warnings: string[];

async function load(replies: Record<string, Reply>): Promise<Modules> {
  vi.resetModules();
  const { recordingBridge } = await import("../testing/recordingBridge");
  const calls = recordingBridge(replies);
  return { sync: await import("./merrowSync"), state: await import("./syncState"), listSync: await import("./listSync"), calls };
}

const names = (m: Modules) => m.calls.map((c) => c.name);
const syncLines = (lines: string[]) => lines.filter((l) => l.startsWith("[tavik:sync] ")).map((l) => l.slice(13).split(" | ")[0]);

// The first import compiles the client's module graph; on a busy machine that outlasts a test's time.
beforeAll(async () => {
  await import("../testing/recordingBridge");
  await import("./merrowSync");
  await import("./listSync");
}, 60_000);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-01T10:00:00Z") });
  logs = [];
  warnings = [];
  vi.spyOn(console, "log").mockImplementation((line: string) => void logs.push(line));
  vi.spyOn(console, "warn").mockImplementation((line: string) => void warnings.push(line));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Runs a sync to its end on fake timers (the frame wait is a timer in Node). */
async function settle<T>(promise: Promise<T>): Promise<T> {
  const settled = promise.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
  await vi.runAllTimersAsync();
  const outcome = await settled;
  if ("error" in outcome) throw outcome.error;
  return outcome.value;
}

describe("scheduleMerrowSync", () => {
  it("two requests within the delay, forced then not, make one unforced run", async () => {
    const m = await load(connected({ get_setting: "2026-02-01T00:00:00.000Z" }));
    m.sync.scheduleMerrowSync({ force: true });
    await vi.advanceTimersByTimeAsync(3000);
    m.sync.scheduleMerrowSync({ force: false });
    await vi.advanceTimersByTimeAsync(3199);
    expect(m.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runAllTimersAsync();
    expect(syncLines(logs)).toEqual(["sync requested (force=false)", "skip: initial sync marker already present"]);
    expect(names(m)).not.toContain("merrow_run_initial_sync");
  });

  it("cancel drops the pending request", async () => {
    const m = await load(connected());
    m.sync.scheduleMerrowSync({ debounceMs: 100 });
    m.sync.cancelScheduledMerrowSync();
    await vi.runAllTimersAsync();
    expect(m.calls).toEqual([]);
  });

  it("a failing run is swallowed by the scheduler", async () => {
    const m = await load(connected({ merrow_run_initial_sync: () => Promise.reject("unauthorized") }));
    m.sync.scheduleMerrowSync({ debounceMs: 10 });
    await vi.runAllTimersAsync();
    expect(m.state.merrowSyncState.get().lastSummary?.errors).toEqual([{ path: "sync", message: "manifest — unauthorized" }]);
  });
});

describe("runMerrowSync", () => {
  it("a forced call during an unforced run gets that run's result, even a skip", async () => {
    // the first key read is held back, so the first run stays in flight
    let answerKey: (key: string | null) => void = () => {};
    let keyReads = 0;
    const heldKey = () => (keyReads++ === 0 ? new Promise((resolve) => (answerKey = resolve)) : "mk_1");
    const m = await load(connected({ merrow_get_api_key: heldKey, get_setting: "2026-02-01" }));
    const first = m.sync.runMerrowSync(false);
    const second = m.sync.runMerrowSync(true);
    expect(second).toBe(first);
    answerKey("mk_1");
    expect(await settle(second)).toEqual({ ran: false });
    expect(syncLines(logs)).toEqual(["sync requested (force=false)", "sync already in-flight; reusing existing promise", "skip: initial sync marker already present"]);
    // the run is over: the next call starts a new one
    await settle(m.sync.runMerrowSync(true));
    expect(names(m).filter((n) => n === "merrow_run_initial_sync")).toHaveLength(1);
  });

  it("a full run: state while it runs, summary, marker and log lines", async () => {
    const m = await load(connected());
    const seen: string[] = [];
    m.state.merrowSyncState.subscribe(() => {
      const s = m.state.merrowSyncState.get();
      seen.push(`${s.syncing}:${s.label}:${s.lastSummary ? "summary" : "none"}`);
    });
    expect(await settle(m.sync.runMerrowSync(true))).toEqual({ ran: true });
    expect(seen).toEqual(["true:Syncing cloud data:none", "false::summary"]);
    expect(m.state.merrowSyncState.get().lastSummary).toEqual({
      at: AT,
      accepted: { zevuzoreduz: 2, usageEvents: 3, sourceFiles: 0 },
      errors: [],
      billing: expect.objectContaining({ plan: "pro", debitedAudCents: 12, walletExhausted: false }),
    });
    expect(names(m)).toEqual([
      "merrow_get_api_key",
      "get_setting",
      "merrow_get_base_url",
      "merrow_run_initial_sync",
      "merrow_push_local_zevuzoreduz",
      "merrow_get_sync_diagnostics",
      "save_setting",
    ]);
    expect(m.calls.at(-1)?.args).toEqual({ key: "merrow.initialSyncAt", value: AT });
    expect(syncLines(logs)).toEqual([
      "sync requested (force=true)",
      "resolved Merrow base URL",
      "starting cloud sync handshake (GET …/api/v1/sync/manifest)",
      "handshake OK",
      "pushing local transcripts to cloud (desktop batch push)",
      "push completed",
      "local usage ledger (post-push snapshot)",
      "usage sync metrics",
      "sync completed successfully",
    ]);
    expect(logs.find((l) => l.includes("handshake OK"))).toContain('"recipes":{"count":3,"withTemplateId":1}');
    // kinds outside the listed eleven reach the log, not the summary
    expect(logs.find((l) => l.includes("push completed"))).toContain('"notAKind":5');
    expect(warnings).toEqual([]);
  });

  it("a skipped push still writes the marker, and the summary says why", async () => {
    const m = await load(connected({ merrow_push_local_zevuzoreduz: { ok: false, skipped: true, reason: "push_endpoint_not_found", status: 404 } }));
    expect(await settle(m.sync.runMerrowSync(false))).toEqual({ ran: true });
    expect(m.state.merrowSyncState.get().lastSummary).toEqual({
      at: AT,
      accepted: {},
      errors: [],
      skipped: true,
      reason: "push_endpoint_not_found",
      billing: null,
    });
    expect(names(m)).not.toContain("merrow_get_sync_diagnostics");
    expect(m.calls.at(-1)).toEqual({ name: "save_setting", args: { key: "merrow.initialSyncAt", value: AT } });
    expect(syncLines(warnings)).toEqual(["push skipped"]);
  });

  it("a page that paints no frames still starts its run", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const m = await load(connected());
    const run = m.sync.runMerrowSync(true);
    const syncingAt: number[] = [];
    m.state.merrowSyncState.subscribe(() => m.state.merrowSyncState.get().syncing && syncingAt.push(Date.now()));
    await vi.advanceTimersByTimeAsync(1000);
    // the 250 ms limit, then the zero-delay timer (1 ms on fake timers)
    expect(syncingAt.map((t) => t - Date.parse("2026-03-01T10:00:00Z"))).toEqual([251]);
    expect(await settle(run)).toEqual({ ran: true });
  });

  it("two painted frames start the run before the time limit", async () => {
    vi.stubGlobal("requestAnimationFrame", (fn: () => void) => setTimeout(fn, 16));
    const m = await load(connected());
    const run = m.sync.runMerrowSync(true);
    const syncingAt: number[] = [];
    m.state.merrowSyncState.subscribe(() => m.state.merrowSyncState.get().syncing && syncingAt.push(Date.now()));
    await vi.advanceTimersByTimeAsync(1000);
    expect(syncingAt.map((t) => t - Date.parse("2026-03-01T10:00:00Z"))).toEqual([33]);
    await settle(run);
  });

  // Skips and early failures: no state change, the previous summary stays.
  it.each([
    { why: "no key", replies: { merrow_get_api_key: null }, force: true, outcome: { ran: false } },
    { why: "an empty key", replies: { merrow_get_api_key: "" }, force: true, outcome: { ran: false } },
    { why: "unforced with the marker", replies: { get_setting: "2026-02-01" }, force: false, outcome: { ran: false } },
    { why: "the key read fails", replies: { merrow_get_api_key: () => Promise.reject("no secret service") }, force: true, error: "no secret service" },
    { why: "the marker read fails", replies: { get_setting: () => Promise.reject("db locked") }, force: true, error: "db locked" },
  ])("$why: the state is left alone", async ({ replies, force, outcome, error }) => {
    const m = await load(connected(replies));
    const previous = { at: "x", accepted: {}, errors: [], billing: null };
    m.state.merrowSyncState.set({ lastSummary: previous });
    const listener = vi.fn();
    m.state.merrowSyncState.subscribe(listener);
    const run = settle(m.sync.runMerrowSync(force));
    if (error) await expect(run).rejects.toBe(error);
    else expect(await run).toEqual(outcome);
    expect(listener).not.toHaveBeenCalled();
    expect(m.state.merrowSyncState.get().lastSummary).toBe(previous);
    expect(names(m)).not.toContain("merrow_run_initial_sync");
  });

  // Failures from the handshake on: a failure summary, the step in the message, no marker.
  it.each([
    { step: "manifest", replies: { merrow_run_initial_sync: () => Promise.reject("unauthorized") }, message: "manifest — unauthorized" },
    { step: "push", replies: { merrow_push_local_zevuzoreduz: () => Promise.reject("Server error 500: boom") }, message: "push /api/v1/sync/batch — Server error 500: boom" },
    { step: "base address", replies: { merrow_get_base_url: () => Promise.reject("db locked") }, message: "db locked" },
    { step: "marker write", replies: { save_setting: () => Promise.reject("disk full") }, message: "disk full" },
  ])("$step fails: the run rejects with a failure summary", async ({ replies, message }) => {
    const m = await load(connected(replies));
    const run = settle(m.sync.runMerrowSync(true));
    await expect(run).rejects.toSatisfy((e: unknown) => (e instanceof Error ? e.message : e) === message);
    const state = m.state.merrowSyncState.get();
    expect(state.syncing).toBe(false);
    expect(state.label).toBe("");
    expect(state.lastSummary).toEqual({ at: AT, accepted: {}, errors: [{ path: "sync", message }], billing: null });
    expect(syncLines(warnings)).toContain("sync failed");
  });

  // The usage check after a push warns, and never fails the run.
  it.each([
    { why: "rows locally, none accepted", push: { accepted: { zevuzoreduz: 1 } }, diagnostics: DIAGNOSTICS, warns: ["local usage ledger has rows but cloud accepted zero usageEvents — check subscription access or transcript linkage"] },
    { why: "rows without a cost", push: PUSHED, diagnostics: { ...DIAGNOSTICS, usageEventRowsWithCost: 1 }, warns: ["local usage rows missing costUsd"] },
    { why: "row errors, none accepted", push: { accepted: {}, errors: [{ path: "usageEvents", message: "bad" }] }, diagnostics: DIAGNOSTICS, warns: ["push finished with row errors"] },
    { why: "the diagnostics fail", push: PUSHED, diagnostics: () => Promise.reject("db locked"), warns: ["post-push diagnostics skipped"] },
  ])("$why", async ({ push, diagnostics, warns }) => {
    const m = await load(connected({ merrow_push_local_zevuzoreduz: push, merrow_get_sync_diagnostics: diagnostics }));
    expect(await settle(m.sync.runMerrowSync(true))).toEqual({ ran: true });
    expect(syncLines(warnings)).toEqual(warns);
  });
});

describe("the list's reload after a sync", () => {
  it("fires when a run ends with a summary that was not skipped", async () => {
    const m = await load(connected());
    const reload = vi.fn();
    const stop = m.listSync.onSyncRunEnded(reload);
    const { merrowSyncState } = m.state;
    const summary = { at: "x", accepted: {}, errors: [], billing: null };
    merrowSyncState.set({ syncing: false, lastSummary: summary }); // no run ended
    merrowSyncState.set({ syncing: true, lastSummary: null });
    merrowSyncState.set({ syncing: false, lastSummary: { ...summary, skipped: true } }); // skipped
    merrowSyncState.set({ syncing: true, lastSummary: null });
    merrowSyncState.set({ syncing: false, lastSummary: summary });
    expect(reload).toHaveBeenCalledTimes(1);
    stop();
    merrowSyncState.set({ syncing: true });
    merrowSyncState.set({ syncing: false });
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
