import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import type { WordJson } from "../model/records";
import { type AlignWordSpanRequest, invokeAlignWordSpan } from "./aligner";
import { pickAudioPathForSpan, runForcedAlignOnSpans, selectSpansForFix } from "./forcedAlign";
import { runVolumeGuidedAlignment } from "./retime";
import type { TimingSpan } from "./timingChecks";
import type { TimingContext } from "./timingContext";
import { estimateSyllableCount, secPerSyllableFromAnchor, tokenDurationWeight } from "./wordPace";

beforeEach(() => {
  for (const level of ["log", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

/** Untimed words (no pace from them: the default 0.35 s applies). */
const untimed = (n: number, text = "court"): WordJson[] => Array.from({ length: n }, () => ({ word: text, start: 0, end: 0, speaker: "A" }));
const activity = (...segments: [number, number][]) => ({ activityIntervals: segments.map(([start, end]) => ({ start, end, avgLevel: 0.6 })), silencePeriods: [] });
/** An aligner that answers `count(n)` evenly spaced entries for n words, recording its requests. */
function aligner(count = (n: number) => n) {
  const requests: AlignWordSpanRequest[] = [];
  const invoke = async (request: AlignWordSpanRequest) => {
    requests.push(request);
    return Array.from({ length: count(request.words.length) }, (_, i) => ({ start: 0.2 + i * 0.3, end: 0.4 + i * 0.3 }));
  };
  return { requests, invoke };
}

describe("word weights", () => {
  it.each([
    ["a", 1],
    ["court", 1],
    ["honour", 2],
    ["table", 2],
    ["wanted", 1],
    ["prosecution", 4],
  ])("%s has %i syllables", (text, count) => {
    expect(estimateSyllableCount(text)).toBe(count);
  });

  it("stop words weigh less; seconds per syllable come from an anchored stretch", () => {
    expect([tokenDurationWeight("the"), tokenDurationWeight("honour"), tokenDurationWeight("honour", 0.2), tokenDurationWeight("—")]).toEqual([0.65, 2, 0.4, 1]);
    expect(secPerSyllableFromAnchor(["your", "honour"], 0.9)).toBeCloseTo(0.3);
    expect([secPerSyllableFromAnchor([], 1), secPerSyllableFromAnchor(["x"], 0)]).toEqual([undefined, undefined]);
  });
});

describe("speech-guided retime", () => {
  it("6 words in a 2 s segment: ratio 1.05, and the aligner is tried", async () => {
    const { requests, invoke } = aligner();
    const out = await runVolumeGuidedAlignment({ words: untimed(6), durationSec: 10, activityAnalysis: activity([1, 3]), audioPath: "/mix.mp3", invokeAlign: invoke });
    expect(requests).toEqual([{ audioPath: "/mix.mp3", startSec: 0.85, endSec: 3.15, words: untimed(6).map(() => ({ word: "court" })) }]);
    expect(out.methodSummary).toMatchObject({ forcedAlignAttempts: 1, forcedAlignSuccess: 1, vadMethod: "activity_analysis" });
    expect(out.words.every((w) => w.tokenOrigin === "aligned")).toBe(true);
    expect(out.uncertainties).toEqual([]);
  });

  it("30 words in the last 2 s segment: ratio 5.25, a mismatch, no aligner call and a proportional fallback", async () => {
    const { requests, invoke } = aligner();
    const out = await runVolumeGuidedAlignment({ words: untimed(30), durationSec: 10, activityAnalysis: activity([1, 3]), audioPath: "/mix.mp3", invokeAlign: invoke });
    expect(requests).toEqual([]);
    expect(out.uncertainties.map((u) => [u.kind, u.severity, u.detail])).toEqual([
      ["speech_token_mismatch", "high", "token/speech ratio 5.25"],
      ["proportional_fallback", "low", undefined],
    ]);
    expect(out.words[0].start).toBe(1);
    expect(out.words[29].end).toBeCloseTo(3);
  });

  it("9 answers for 10 words: aligner_failed with the count mismatch, then the proportional timing", async () => {
    const { invoke } = aligner((n) => n - 1);
    const out = await runVolumeGuidedAlignment({ words: untimed(10), durationSec: 10, activityAnalysis: activity([0, 3.5]), audioPath: "/mix.mp3", invokeAlign: invoke });
    expect(out.uncertainties.map((u) => [u.kind, u.detail])).toEqual([
      ["aligner_failed", "align word count mismatch"],
      ["proportional_fallback", undefined],
    ]);
  });

  it("anchored words stay; only a word in silence is reported", async () => {
    const words: WordJson[] = [
      { word: "yes", start: 1, end: 1.4, tokenOrigin: "whisperx" },
      { word: "no", start: 5, end: 5.4, tokenOrigin: "whisperx" },
    ];
    const out = await runVolumeGuidedAlignment({ words, durationSec: 10, activityAnalysis: { activityIntervals: activity([0, 2], [4, 6]).activityIntervals, silencePeriods: [{ start: 4.5, end: 6 }] }, anchoredWordIndices: new Set([0, 1]) });
    expect(out.words).toEqual(words);
    expect(out.uncertainties.map((u) => [u.kind, u.wordStartIdx])).toEqual([["no_speech_for_words", 1]]);
  });

  it.each([
    // two people at once, each on its own channel
    { name: "words of two channels spoken at once", overlapChannel: 1 },
    // the talker under the first word was guessed wrong: its word now overlaps that channel's previous word
    { name: "an overlapped word given the other talker's channel", overlapChannel: 0 },
  ])("$name keep the times recognition heard", async ({ overlapChannel }) => {
    const words: WordJson[] = [
      { word: "objection", start: 1, end: 2, tokenOrigin: "whisperx", speaker: "CHANNEL_0", channel: 0 },
      { word: "sorry", start: 1.2, end: 1.7, tokenOrigin: "whisperx", speaker: `CHANNEL_${overlapChannel}`, channel: overlapChannel },
      { word: "your", start: 1.9, end: 2.3, tokenOrigin: "whisperx", speaker: "CHANNEL_0", channel: 0 },
    ];
    const out = await runVolumeGuidedAlignment({ words, durationSec: 10, activityAnalysis: activity([0, 3]), anchoredWordIndices: new Set([0, 1, 2]) });
    expect(out.words.map((w) => [w.word, w.start, w.end, w.channel])).toEqual(words.map((w) => [w.word, w.start, w.end, w.channel]));
  });

  it("a word the retime placed follows its talker's previous word; the recognised words around it keep their times", async () => {
    const words: WordJson[] = [
      { word: "objection", start: 1, end: 2.6, tokenOrigin: "whisperx", speaker: "A", channel: 0 },
      { word: "sustained", start: 0, end: 0, speaker: "A", channel: 0 },
      { word: "sorry", start: 3, end: 3.1, tokenOrigin: "whisperx", speaker: "B", channel: 1 },
    ];
    // one word for each 0.1 s segment: the untimed one is spread over 2.0-2.1, under its talker's previous word
    const out = await runVolumeGuidedAlignment({ words, durationSec: 10, activityAnalysis: activity([1, 1.1], [2, 2.1], [3, 3.1]), anchoredWordIndices: new Set([0, 2]) });
    expect([out.words[0], out.words[2]]).toEqual([words[0], words[2]]);
    expect([out.words[1].start, out.words[1].end]).toEqual([2.6, 2.65]);
  });

  it("without activity or levels nothing is re-timed", async () => {
    const out = await runVolumeGuidedAlignment({ words: untimed(2), durationSec: 0 });
    expect(out.uncertainties).toEqual([{ kind: "vad_unavailable", severity: "medium", startSec: 0, endSec: 0.1, detail: "No VAD or RMS data — timings unchanged" }]);
  });
});

const span = (startIdx: number, maxSeverity: TimingSpan["maxSeverity"]): TimingSpan => ({ startIdx, endIdx: startIdx, startSec: startIdx, endSec: startIdx + 0.5, maxSeverity, kinds: ["x"] });
const ctx = (extra: Partial<TimingContext> = {}): TimingContext => ({ allMixPath: "/mix.mp3", channelPaths: ["/c0.mp3", "/c1.mp3", "/c2.mp3"], overtalkRegions: [], totalDurationSec: 10, ...extra });

describe("forced alignment of spans", () => {
  it("60 spans: the 10 high, then the first 30 medium, never the low", () => {
    const spans = [...Array.from({ length: 50 }, (_, i) => span(i, "medium")), ...Array.from({ length: 10 }, (_, i) => span(100 + i, "high")), span(200, "low")];
    const chosen = selectSpansForFix(spans, "medium", 40);
    expect(chosen.map((s) => s.startIdx)).toEqual([...Array.from({ length: 10 }, (_, i) => 100 + i), ...Array.from({ length: 30 }, (_, i) => i)]);
  });

  it("a span of channel 2 goes on its own file while it is the loudest, else on the mono mix as a whole", () => {
    const volume = [0, 1, 2].map((ch) => ({ ch, rms: [ch === 2 ? 0.3 : 0.01, 0.3] }));
    const words: WordJson[] = [{ word: "a", start: 1, end: 1.5, channel: 2 }];
    expect(pickAudioPathForSpan(ctx({ channelVolumeData: volume }), words, span(0, "high"))).toBe("/c2.mp3");
    // channel 2 is not the loudest in the second half ("assigned channel inactive"): the mix
    const late = { ...span(0, "high"), startSec: 7, endSec: 7.5 };
    expect(pickAudioPathForSpan(ctx({ channelVolumeData: volume }), words, late)).toBe("/mix.mp3");
    expect(pickAudioPathForSpan(ctx({ allMixPath: undefined }), words, late)).toBe("/c0.mp3");
    expect(pickAudioPathForSpan(ctx({ allMixPath: undefined, channelPaths: [] }), words, late)).toBeUndefined();
  });

  it.each([
    { name: "aligned", count: (n: number) => n, result: { method: "forced_align", success: true } },
    { name: "wrong count", count: (n: number) => n + 1, result: { method: "proportional", success: true, reason: "align word count mismatch — proportional fallback" } },
  ])("$name", async ({ count, result }) => {
    const { requests, invoke } = aligner(count);
    const words: WordJson[] = [
      { word: "a", start: 0, end: 1 },
      { word: "b", start: 2, end: 2.5, channel: 1 },
      { word: "c", start: 3, end: 3.5 },
    ];
    const out = await runForcedAlignOnSpans({ words, spans: [{ ...span(1, "high"), startSec: 2, endSec: 2.5 }], ctx: ctx(), minSeverity: "medium", maxSpans: 40, invokeAlign: invoke, goldenSkipForcedAlign: false });
    // the mix holds one channel: cutting out the word's channel 1 would send silence
    expect(requests).toEqual([{ audioPath: "/mix.mp3", startSec: 1.5, endSec: 3, words: [{ word: "b" }], channelIndex: null }]);
    expect(out.spanResults).toEqual([{ startIdx: 1, endIdx: 1, ...result }]);
    if (result.method === "forced_align") expect(out.words[1]).toMatchObject({ start: 1.7, end: 1.9, tokenOrigin: "aligned" });
    else expect(out.words[1]).toMatchObject({ start: 1.95, tokenOrigin: "llm" });
  });

  it("golden mode and a missing aligner skip the spans", async () => {
    const base = { words: [{ word: "a", start: 0, end: 1 }], spans: [span(0, "high")], ctx: ctx(), minSeverity: "medium" as const, maxSpans: 40 };
    const golden = await runForcedAlignOnSpans({ ...base, invokeAlign: aligner().invoke, goldenSkipForcedAlign: true });
    expect(golden).toMatchObject({ forcedAlignSkipped: true, forcedAlignReason: "golden mode", spanResults: [{ method: "skipped", success: false, reason: "golden mode" }] });
    const none = await runForcedAlignOnSpans({ ...base, invokeAlign: null, goldenSkipForcedAlign: false });
    expect(none).toMatchObject({ forcedAlignSkipped: true, forcedAlignReason: "aligner unavailable" });
  });
});

describe("the aligner through the core", () => {
  const request = { audioPath: "/a.mp3", startSec: 1, endSec: 2, words: [{ word: "a" }] };
  const args = { audioPath: "/a.mp3", startSec: 1, endSec: 2, wordsJson: '[{"word":"a"}]', channelIndex: null };
  function core(job: unknown) {
    const calls: { name: string; args: unknown }[] = [];
    setInvokeBridge(async (name, a) => {
      calls.push({ name, args: a });
      if (name === "align_word_span_via_job") return "job_1";
      if (name === "wait_for_job_result") return job;
      if (name === "align_word_span") return [{ start: 0.1, end: 0.2 }];
      throw `Command ${name} not found`;
    });
    return calls;
  }

  it.each([
    { name: "done with a result", job: { status: "Done", payload: { result: [{ start: 0, end: 0.5 }] } }, direct: false, reply: [{ start: 0, end: 0.5 }] },
    { name: "completed stage, payload is the list", job: { status: { stage: "completed" }, payload: [{ start: 0, end: 0.4 }] }, direct: false, reply: [{ start: 0, end: 0.4 }] },
    { name: "failed", job: { status: "failed", payload: { error: "no aligner" } }, direct: true, reply: [{ start: 0.1, end: 0.2 }] },
  ])("$name", async ({ job, direct, reply }) => {
    const calls = core(job);
    expect(await invokeAlignWordSpan(request)).toEqual(reply);
    expect(calls[1]).toEqual({ name: "wait_for_job_result", args: { jobId: "job_1", timeoutMs: 600000 } });
    expect(calls.filter((c) => c.name === "align_word_span")).toEqual(direct ? [{ name: "align_word_span", args }] : []);
  });

  it("a wait the core ends with its timeout cancels the job, and the span is not aligned a second time", async () => {
    const calls: { name: string; args: unknown }[] = [];
    setInvokeBridge(async (name, a) => {
      calls.push({ name, args: a });
      if (name === "align_word_span_via_job") return "job_1";
      if (name === "wait_for_job_result") throw `wait_for_job_result timeout after ${a.timeoutMs}ms for ${a.jobId}`;
      if (name === "jobs_cancel") throw "job already finished";
      throw `Command ${name} not found`;
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(invokeAlignWordSpan(request)).rejects.toThrow("Forced alignment job job_1 did not end within 10 minutes; it was cancelled and not started again");
    expect(calls.map((c) => c.name)).toEqual(["align_word_span_via_job", "wait_for_job_result", "jobs_cancel"]);
  });

  it.each([
    { name: "no end", entry: { start: 0.1 } },
    { name: "no start", entry: { end: 0.4 } },
    { name: "a start that is text", entry: { start: "0.1", end: 0.4 } },
    { name: "null", entry: null },
  ])("a reply whose word has $name is refused, and the span is retimed proportionally", async ({ entry }) => {
    const calls = core({ status: "done", payload: { result: [entry] } });
    await expect(invokeAlignWordSpan(request)).rejects.toThrow("The forced aligner answered a word without a start or end time.");
    expect(calls.filter((c) => c.name === "align_word_span")).toEqual([]);
    const words: WordJson[] = [{ word: "a", start: 1, end: 1.5 }];
    const out = await runForcedAlignOnSpans({ words, spans: [span(0, "high")], ctx: ctx(), minSeverity: "medium", maxSpans: 40, invokeAlign: invokeAlignWordSpan, goldenSkipForcedAlign: false });
    expect(out.spanResults).toEqual([{ startIdx: 0, endIdx: 0, method: "proportional", success: true, reason: "The forced aligner answered a word without a start or end time." }]);
    expect(Number.isFinite(out.words[0].start) && Number.isFinite(out.words[0].end)).toBe(true);
  });
});
