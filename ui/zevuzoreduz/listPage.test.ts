import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { JobSnapshot, Transcript, WaveformPeaksDto } from "../client";
import { setInvokeBridge } from "../client";
import { forgetDeletedTranscript, getCachedTranscriptList, isTranscriptListCacheFresh, loadTranscriptListLight, resetTranscriptListMemory, saveTranscriptListRows } from "./listCache";
import { toListRow } from "./listModel";
import { checkTranscriptReadiness, countRows, filterAndSortRows, jobPctByTranscript, jobTimingEvent, noteJobPct, refreshIntervalMs } from "./listPage";
import { ReadinessGate, type GateView } from "./readinessGate";

const row = (over: Record<string, unknown>) => toListRow({ id: "x", filename: "x.mp3", status: "COMPLETED", hasRawJson: false, ...over });
const job = (over: Partial<JobSnapshot>): JobSnapshot => ({ id: "j", kind: "peaks", status: "running", pct: 0, queuedAt: 1, startedAt: 2, endedAt: null, transcriptId: "t", ...over });

describe("filters and counters", () => {
  const rows = [
    row({ id: "a", filename: "Alpha.mp3", status: "COMPLETED", createdAt: "2026-01-02T00:00:00Z" }),
    row({ id: "b", filename: "beta.trm", status: "completed", createdAt: "2026-01-03T00:00:00Z" }),
    row({ id: "c", filename: "Gamma.wav", status: "AUDIO_ONLY", createdAt: "2026-01-01T00:00:00Z" }),
    row({ id: "d", filename: "delta.mp3", status: "ERROR" }),
    row({ id: "e", filename: "eps.mp3", status: "court-formatting" }),
  ];
  const cases = [
    // the status filter matches the stored text exactly: lower-case "completed" is hidden
    { opts: { statusFilter: "COMPLETED" }, ids: ["a"] },
    { opts: { searchTerm: "ALP" }, ids: ["a"] }, // the search ignores case
    { opts: { sortBy: "date" as const, sortOrder: "asc" as const, searchTerm: "a" }, ids: ["d", "c", "a", "b"] },
    { opts: { sortBy: "name" as const, sortOrder: "asc" as const }, ids: ["a", "b", "d", "e", "c"] },
  ];
  for (const c of cases) {
    it(JSON.stringify(c.opts), () => {
      const got = filterAndSortRows(rows, { searchTerm: "", statusFilter: "all", sortBy: "date", sortOrder: "desc", ...c.opts });
      expect(got.map((r) => r.id)).toEqual(c.ids);
    });
  }
  it("audio-only rows count in the total alone; a working row shortens the refresh", () => {
    expect(countRows(rows)).toEqual({ total: 5, done: 2, working: 1, errors: 1 });
    expect(refreshIntervalMs(rows)).toBe(10_000);
    expect(refreshIntervalMs(rows.slice(0, 4))).toBe(12_000);
  });
});

describe("job percentages", () => {
  it("a running job's percentage never goes down, an ended job's is dropped, a job without a transcript changes nothing", () => {
    let running = noteJobPct({}, job({ pct: 40 }));
    running = noteJobPct(running, job({ pct: 30 }));
    expect(jobPctByTranscript(running)).toEqual({ t: 40 });
    expect(noteJobPct(running, job({ transcriptId: null, pct: 90 }))).toBe(running);
    // the furthest of the transcript's running jobs
    running = noteJobPct(running, job({ id: "j2", pct: 140.2 }));
    expect(jobPctByTranscript(running)).toEqual({ t: 100 });
    // a finished waveform's 100 % says nothing of the steps after it
    running = noteJobPct(running, job({ id: "j2", status: "done", pct: 100 }));
    expect(jobPctByTranscript(running)).toEqual({ t: 40 });
    running = noteJobPct(running, job({ status: "failed" }));
    expect(jobPctByTranscript(running)).toEqual({});
  });
  it("an ended job's timing record fills what the snapshot lacks", () => {
    expect(jobTimingEvent(job({ id: "", kind: "", status: "failed", queuedAt: null, startedAt: null, endedAt: null }), 500).value).toEqual({
      jobId: "unknown", jobKind: "unknown", queuedAt: 500, startedAt: 500, endedAt: 500, durationMs: 0, success: false,
    });
  });
});

describe("list cache", () => {
  const store = new Map<string, string>();
  beforeEach(() => {
    store.clear();
    resetTranscriptListMemory();
    vi.stubGlobal("sessionStorage", { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v), removeItem: (k: string) => store.delete(k) });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("a session entry exactly 30 minutes old is used, one a millisecond older is not; no full text is stored", () => {
    saveTranscriptListRows([row({ id: "a", fullText: "long words" })], 1_000);
    expect(store.get("tavik:transcript-list-cache:v1")).not.toContain("long words");
    resetTranscriptListMemory();
    expect(getCachedTranscriptList(1_000 + 1_800_001)).toBeNull();
    expect(getCachedTranscriptList(1_000 + 1_800_000)?.map((r) => r.id)).toEqual(["a"]);
    // now held in memory with the entry's time: 4.9 s later still fresh, 5 s not
    expect(isTranscriptListCacheFresh(5000, 5_900)).toBe(true);
    expect(isTranscriptListCacheFresh(5000, 6_000)).toBe(false);
  });
});

describe("readiness check", () => {
  const peaks: WaveformPeaksDto = { bins: 1, duration: 1, min: [0], max: [1] };
  const trm = { filename: "h.trm", channelFiles: JSON.stringify({ channelPaths: ["/c0.mp3", "/c1.mp3"] }) };
  const cases: { what: string; row: Partial<Transcript>; peaks: WaveformPeaksDto | null | "throws"; ready: boolean; despite?: boolean }[] = [
    { what: "text and peaks", row: { fullText: "w" }, peaks, ready: true },
    { what: "text without peaks waits", row: { fullText: "w" }, peaks: null, ready: false },
    { what: "a failing peaks read counts as none", row: { fullText: "w" }, peaks: "throws", ready: false },
    // an audio-only row with a source path opens without peaks
    { what: "audio only with a source", row: { status: "AUDIO_ONLY", sourceFilePath: "/a.mp3" }, peaks: null, ready: true },
    // an error row with text opens anyway; without text it never becomes ready
    { what: "error with text", row: { status: "ERROR", fullText: "w" }, peaks, ready: false, despite: true },
    { what: "error without text", row: { status: "ERROR" }, peaks, ready: false, despite: false },
    // a TRM row needs a peaks key per channel path
    { what: "TRM with one of two channel peaks", row: { ...trm, fullText: "w", channelPeaksJson: '{"0":{}}' }, peaks, ready: false },
    { what: "TRM with both", row: { ...trm, fullText: "w", channelPeaksJson: '{"0":{},"1":{}}' }, peaks, ready: true },
    { what: "TRM with unreadable channel peaks", row: { ...trm, fullText: "w", channelPeaksJson: "{" }, peaks, ready: false },
  ];
  for (const c of cases) {
    it(c.what, async () => {
      const getPeaks = async () => {
        if (c.peaks === "throws") throw "no peaks";
        return c.peaks;
      };
      const check = await checkTranscriptReadiness({ id: "t", status: "COMPLETED", ...c.row } as Transcript, getPeaks);
      expect(check.ready).toBe(c.ready);
      if (c.despite !== undefined) expect(check.allowOpenDespiteError).toBe(c.despite);
    });
  }
});

describe("readiness gate", () => {
  beforeEach(() => vi.useFakeTimers({ now: 0 }));
  afterEach(() => vi.useRealTimers());

  function gate(enqueueError: string, peaksAfter = Infinity) {
    const row = { id: "t", filename: "h.mp3", status: "COMPLETED", fullText: "w", fileUrl: "/a/h.mp3" } as Transcript;
    const views: GateView[] = [];
    const opened: string[] = [];
    let reads = 0;
    const enqueue = vi.fn(async () => ({ scheduled: false, alreadyHasPeaks: false, error: enqueueError }));
    const g = new ReadinessGate({
      readRow: async () => row,
      listRow: () => undefined,
      cacheRow: () => {},
      getPeaks: async () => (++reads > peaksAfter ? { bins: 1, duration: 1, min: [0], max: [0] } : null),
      enqueuePeaks: enqueue,
      computeChannelPeaks: async () => null,
      openEditor: (id) => opened.push(id),
      onView: (v) => views.push(v),
      onError: () => {},
      now: () => Date.now(),
    });
    return { g, views, opened, enqueue, last: () => views.at(-1)! };
  }

  it("a permanent peak failure is not asked again; another one is", async () => {
    for (const [error, calls] of [["AVI video files are not supported", 1], ["ffmpeg crashed", 3]] as const) {
      const { g, enqueue } = gate(error);
      await g.open("t");
      await vi.advanceTimersByTimeAsync(2 * 2500);
      expect(enqueue).toHaveBeenCalledTimes(calls);
      g.dispose();
    }
  });

  it("the slow notice shows once after 60 s; Retry peaks lets it come again after another 60 s", async () => {
    const { g, last } = gate("not supported for waveform");
    await g.open("t");
    expect(last().dialogOpen).toBe(true);
    await vi.advanceTimersByTimeAsync(62_500);
    expect(last().notice).toBe("Waveform peaks may be unavailable for this file format.");
    g.retryPeaks();
    expect(last().notice).toBeNull();
    await vi.advanceTimersByTimeAsync(50_000);
    expect(last().notice).toBeNull();
    await vi.advanceTimersByTimeAsync(12_500);
    expect(last().notice).not.toBeNull();
    g.dispose();
  });

  it("opens once the peaks are there, and the dialog closes", async () => {
    const { g, opened, last } = gate("x", 1);
    await g.open("t");
    expect(opened).toEqual([]);
    await vi.advanceTimersByTimeAsync(2500);
    expect(opened).toEqual(["t"]);
    expect(last().dialogOpen).toBe(false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(opened).toEqual(["t"]);
  });
});

describe("a transcript deleted while the list loads", () => {
  afterEach(() => {
    setInvokeBridge();
    resetTranscriptListMemory();
  });

  it("does not come back with the load that was in flight; a load started later lists what the core answers", async () => {
    let answer: (rows: unknown[]) => void = () => {};
    setInvokeBridge(() => new Promise((resolve) => (answer = resolve)));
    const light = (id: string) => ({ id, filename: `${id}.mp3`, status: "COMPLETED", hasRawJson: true });
    saveTranscriptListRows([row({ id: "a" }), row({ id: "gone" })]);
    const inFlight = loadTranscriptListLight();
    forgetDeletedTranscript("gone");
    expect(getCachedTranscriptList()?.map((r) => r.id)).toEqual(["a"]);
    answer([light("a"), light("gone")]);
    expect((await inFlight).map((r) => r.id)).toEqual(["a"]);
    expect(getCachedTranscriptList()?.map((r) => r.id)).toEqual(["a"]);
    const later = loadTranscriptListLight();
    answer([light("a"), light("gone")]);
    expect((await later).map((r) => r.id)).toEqual(["a", "gone"]);
  });
});

describe("a refresh that changed nothing", () => {
  const store = new Map<string, string>();
  let writes = 0;
  beforeEach(() => {
    store.clear();
    writes = 0;
    resetTranscriptListMemory();
    vi.stubGlobal("sessionStorage", {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => (writes++, store.set(k, v)),
      removeItem: (k: string) => store.delete(k),
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    setInvokeBridge();
    resetTranscriptListMemory();
  });

  it("writes nothing to session storage and hands back the rows it holds; a changed row is written", async () => {
    const light = (id: string, status: string) => ({ id, filename: `${id}.mp3`, status, hasRawJson: true });
    let answer = [light("a", "COMPLETED"), light("b", "PROCESSING")];
    setInvokeBridge(async () => answer);
    const first = await loadTranscriptListLight();
    expect(writes).toBe(1);
    const second = await loadTranscriptListLight();
    expect(second).toBe(first);
    expect(writes).toBe(1);
    answer = [light("a", "COMPLETED"), light("b", "COMPLETED")];
    const third = await loadTranscriptListLight();
    expect(third).not.toBe(first);
    expect(third.map((r) => r.status)).toEqual(["COMPLETED", "COMPLETED"]);
    expect(writes).toBe(2);
  });
});
