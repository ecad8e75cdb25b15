import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  buildReviewIssues,
  highSeveritySummariesByWordIndex,
  highSeverityWordIndices,
  listenedPercent,
  readReviewedIssueIds,
  saveReviewedIssueIds,
  wordTimingQaSummary,
} from "./reviewIssues";
import { issueKeyDirection, nextIssueStep, previousIssueStep } from "./issueCursor";
import { issueRowText } from "./reviewIssueText";
import { buildPipelineDiagnostics, segmentBoundaryTimes, stepOutcomesFromTimingEvents, trmSegmentManifestFromNotes } from "./stepReaders";

const step = (stepId: string, metadata: unknown) => ({ stepId, metadata, executionTime: 1 });
const qaIssue = (kind: string, wordStartIdx: number, severity = "medium", start = 1) => ({ kind, severity, start, end: start + 1, wordStartIdx, wordEndIdx: wordStartIdx + 1 });

describe("the review queue", () => {
  it("two word-timing-qa results: the queue takes the later one, the timing card the earlier one", () => {
    const steps = [
      step("word-timing-qa", { timingQaIssues: [qaIssue("early_kind", 0)], timingQaScore: 80 }),
      step("forced-word-alignment", { forcedAlignSpanResults: [{ success: false }] }),
      step("word-timing-qa", { timingQaIssues: [qaIssue("late_kind", 4)], timingQaScore: 95 }),
      step("forced-word-alignment", { forcedAlignSpanResults: [{ success: true }] }),
    ];
    const queue = buildReviewIssues(JSON.stringify(steps));
    expect(queue.issues.map((i) => i.id)).toEqual(["timing-0-late_kind-4"]);
    const card = wordTimingQaSummary(steps, 10);
    expect(card.score).toBe(80);
    expect(card.unfixedSpanCount).toBe(1);
    expect([...card.issuesByWordIndex.keys()]).toEqual([0, 1]);
    expect(card.issuesByWordIndex.get(1)?.[0].kind).toBe("early_kind");
  });

  it("a failed alignment element without indices takes timing span i's, or 0 without a span", () => {
    const steps = [
      step("word-timing-qa", { timingQaSpans: [{ startIdx: 3, endIdx: 7, startSec: 12, endSec: 15, maxSeverity: "low", kinds: [] }] }),
      step("forced-word-alignment", { forcedAlignSpanResults: [{ success: false }, { success: false, reason: "no speech" }, { success: "false" }] }),
    ];
    const align = buildReviewIssues(steps).issues.filter((i) => i.source === "align");
    expect(align).toEqual([
      { id: "align-1-0-0", source: "align", severity: "medium", kind: "align_failed", startSec: 0, endSec: 0, wordStartIdx: 0, wordEndIdx: 0, detail: "no speech" },
      { id: "align-0-3-7", source: "align", severity: "medium", kind: "align_failed", startSec: 12, endSec: 15, wordStartIdx: 3, wordEndIdx: 7, detail: "Forced alignment did not fix this span" },
    ]);
    // the span itself: its empty kinds list reads "timing_span"
    expect(buildReviewIssues(steps).issues.find((i) => i.id === "timing-span-0-3-7")?.kind).toBe("timing_span");
  });

  it("failed chunks: a missing error names the chunk from 1, the end is never before the start; other text is ignored", () => {
    const chunks = [
      { chunkIndex: 2, status: "failed", startSec: 40, endSec: 30 },
      { chunkIndex: 3, status: "COMPLETED", startSec: 60, endSec: 90 },
      { chunkIndex: 4, status: "FAILED", error: "HTTP 500" },
    ];
    const issues = buildReviewIssues("[]", JSON.stringify(chunks)).issues;
    expect(issues.map((i) => [i.id, i.startSec, i.endSec, i.detail])).toEqual([
      ["chunk-4-0", 0, 0, "HTTP 500"],
      ["chunk-2-40", 40, 40, "Chunk 3 failed during transcription"],
    ]);
    expect(buildReviewIssues("[]", "not json").issues).toEqual([]);
  });

  it("orders by severity before time, keeps ids from import uncertainties once, and drops reviewed ids", () => {
    const steps = [
      step("transcript-sanity-check", { sanityCheckIssues: [{ kind: "gap", severity: "medium", start: 10, end: 11, wordStartIdx: 2, wordEndIdx: 2 }] }),
      step("speech-guided-retime", { alignmentUncertainties: [{ kind: "vad_unavailable", severity: "low", startSec: 0, endSec: 0 }] }),
      step("word-timing-qa", { timingQaIssues: [qaIssue("late", 9, "high", 500)] }),
    ];
    const imported = [{ kind: "vad_unavailable", severity: "low", startSec: 0, endSec: 0 }, { kind: "unmatched", severity: "medium", startSec: 10, endSec: 12, wordStartIdx: 5 }];
    const queue = buildReviewIssues(steps, undefined, imported);
    expect(queue.issues.map((i) => i.id)).toEqual(["timing-0-late-9", "sanity-0-gap-2", "align-unc-1-unmatched-5", "align-unc-0-vad_unavailable-x"]);
    expect([queue.openCount, queue.highCount]).toEqual([4, 1]);
    const reviewed = buildReviewIssues(steps, undefined, imported, new Set(queue.issues.map((i) => i.id)));
    expect([reviewed.openCount, reviewed.highCount, reviewed.issues]).toEqual([0, 0, []]);
  });

  it("opening words court formatting flagged are one medium issue over their span; no flag or a malformed one gives none", () => {
    const flagged = (review: unknown) => [step("court-formatting", { courtFormatting: { enabled: true, leadingOrphanWordsTrimmed: 0, leadingFragmentReview: review } })];
    expect(buildReviewIssues(flagged({ wordCount: 14, startSec: 0.2, endSec: 6.9 })).issues).toEqual([
      { id: "format-opening-0.2", source: "format", severity: "medium", kind: "opening_fragment", startSec: 0.2, endSec: 6.9, detail: "14 words before the first long pause were kept; check that they belong to the hearing" },
    ]);
    expect(issueRowText(buildReviewIssues(flagged({ wordCount: 1, startSec: 0, endSec: 0.3 })).issues[0], (t) => `${t}s`)).toEqual({
      source: "Format",
      time: "0s – 0.3s",
      text: "opening fragment · 1 word before the first long pause was kept; check that they belong to the hearing",
    });
    for (const review of [undefined, { wordCount: 0 }, { wordCount: "3" }, "x"]) expect(buildReviewIssues(flagged(review)).issues).toEqual([]);
  });

  it("the older uncertainty key of the retime step is read when the newer is absent; malformed input gives nothing", () => {
    const older = [step("speech-guided-retime", { speechGuidedRetimeUncertainties: [{ kind: "drift", severity: "high", startSec: 3, endSec: 4 }] })];
    expect(buildReviewIssues(older).issues.map((i) => i.id)).toEqual(["align-unc-0-drift-x"]);
    for (const raw of ["{", "{}", null, 7, [step("word-timing-qa", "not an object")]]) expect(buildReviewIssues(raw).issues).toEqual([]);
  });
});

describe("word highlights", () => {
  const issues = buildReviewIssues([
    step("transcript-sanity-check", {
      sanityCheckIssues: [
        { kind: "garbled_text", severity: "high", start: 1, end: 2, wordStartIdx: 1, wordEndIdx: 2, detail: "  repeated words " },
        { kind: "long_gap", severity: "high", start: 1, end: 2, wordStartIdx: 2, wordEndIdx: 3 },
        { kind: "no_indices", severity: "high", start: 1, end: 2 },
        { kind: "minor", severity: "low", start: 1, end: 2, wordStartIdx: 0, wordEndIdx: 0 },
      ],
    }),
  ]).issues;
  it("covers the indices of high issues with both ends, summaries joined without repeats", () => {
    expect([...highSeverityWordIndices(issues, 10)].sort()).toEqual([1, 2, 3]);
    const summaries = highSeveritySummariesByWordIndex(issues, 10);
    expect(summaries.get(1)).toBe("garbled_text: repeated words");
    expect(summaries.get(2)).toBe("garbled_text: repeated words · long gap");
    expect(summaries.has(0)).toBe(false);
  });

  it("keeps stored word ranges to the words: a range far past the list, reversed or negative covers only words that exist", () => {
    const hostile = [
      { kind: "huge", severity: "high", start: 1, end: 2, wordStartIdx: 2, wordEndIdx: 9_000_000_000_000 },
      { kind: "reversed", severity: "high", start: 1, end: 2, wordStartIdx: 3, wordEndIdx: 1 },
      { kind: "negative", severity: "high", start: 1, end: 2, wordStartIdx: -5_000_000_000_000, wordEndIdx: 0 },
    ];
    const steps = [step("transcript-sanity-check", { sanityCheckIssues: hostile }), step("word-timing-qa", { timingQaIssues: hostile })];
    expect([...highSeverityWordIndices(buildReviewIssues(steps).issues, 4)].sort()).toEqual([0, 2, 3]);
    expect([...highSeveritySummariesByWordIndex(buildReviewIssues(steps).issues, 4).keys()].sort()).toEqual([0, 2, 3]);
    expect([...wordTimingQaSummary(steps, 4).issuesByWordIndex.keys()].sort()).toEqual([0, 2, 3]);
    expect(highSeverityWordIndices(buildReviewIssues(steps).issues, 0).size).toBe(0);
  });
});

describe("queue rows and the listened share", () => {
  const clock = (t: number) => `@${t}`;
  it.each([
    [{ startSec: 10, endSec: 10.04 }, "@10"], // less than 0.05 s after: the start alone
    [{ startSec: 10, endSec: 10.5 }, "@10 – @10.5"],
  ])("time of %o is %s", (times, want) =>
    expect(issueRowText({ id: "x", source: "chunk", severity: "high", kind: "chunk_transcription_failed", ...times }, clock).time).toBe(want),
  );
  it.each([
    [[], 0],
    [[true, true, true, false, false, false, false, false], 38],
    [[true, undefined], 50],
  ])("%o confirmed is %i %", (flags, want) => expect(listenedPercent(flags.map((confirmed) => ({ confirmed })))).toBe(want));
});

describe("reviewed ids in session storage", () => {
  const store = new Map<string, string>();
  beforeEach(() => {
    store.clear();
    vi.stubGlobal("sessionStorage", { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v), removeItem: (k: string) => store.delete(k) });
  });
  afterEach(() => vi.unstubAllGlobals());
  it("round-trips per transcript and ignores foreign items and bad text", () => {
    saveReviewedIssueIds("t1", new Set(["a", "b"]));
    expect(store.get("tavik:review-issue-reviewed:t1")).toBe('["a","b"]');
    expect(readReviewedIssueIds("t1")).toEqual(new Set(["a", "b"]));
    store.set("tavik:review-issue-reviewed:t2", '["a", 3, null]');
    expect(readReviewedIssueIds("t2")).toEqual(new Set(["a"]));
    store.set("tavik:review-issue-reviewed:t3", "{");
    expect(readReviewedIssueIds("t3")).toEqual(new Set());
    expect(readReviewedIssueIds("")).toEqual(new Set());
  });
});

describe("step readers", () => {
  it("segment boundaries are the later starts above 0", () => {
    expect(segmentBoundaryTimes([{ startSec: 0 }, { startSec: 30 }, { startSec: 0 }, { startSec: "60" }, { startSec: 90 }])).toEqual([30, 90]);
  });

  it("pipeline diagnostics from words and the assignment steps", () => {
    const words = [
      { speaker: "SPEAKER_00\u200B", channel: 3 },
      { speaker: " SPEAKER_00 ", channel: 1 },
      { speaker: "", channel: 2 },
    ];
    const steps = [step("channel-volume-analysis", { activeChannelCount: 3 }), step("channel-based-speaker-assignment", { speakerStrategy: "channel_rms", skipped: true, speakerDistribution: { a: 1 } })];
    expect(buildPipelineDiagnostics(words, steps)).toEqual({
      distinctSpeakers: 1,
      distinctChannels: 3,
      speakerSample: ["SPEAKER_00"],
      channelSample: [1, 2, 3],
      channelSpeakerMismatch: true,
      assignmentStrategy: "channel_rms",
      activeChannelCount: 3,
      assignmentSkipped: true,
      speakerDistribution: { a: 1 },
    });
  });

  it("step outcomes keep events of their kind with a step id", () => {
    const events = [
      { kind: "recipe.stepOutcome", value: { stepId: "a", success: true, durationMs: 12, metadata: { x: 1 } } },
      { kind: "recipe.stepOutcome", value: { success: true } },
      { kind: "recipe.stepOutcome", value: { stepId: "b", success: "yes", durationMs: "12" } },
      { kind: "timing.span", value: { stepId: "c" } },
    ];
    expect(stepOutcomesFromTimingEvents(events)).toEqual([
      { stepId: "a", success: true, durationMs: 12, metadata: { x: 1 } },
      { stepId: "b", success: false },
    ]);
  });

  it.each([
    [{ notesJson: JSON.stringify({ trmSegmentManifest: [{ path: "/a.trm" }, { path: 3 }, "x"] }) }, ["/a.trm"]],
    [{ notes_json: JSON.stringify({ trmSegmentManifest: [{ path: "/b.trm" }] }) }, ["/b.trm"]],
    [{ notesJson: "[1]" }, []],
    [{ notesJson: "{" }, []],
    [null, []],
  ])("the TRM manifest of %o", (row, want) => expect(trmSegmentManifestFromNotes(row).map((e) => e.path)).toEqual(want));
});

describe("the issue cursor", () => {
  it("\"[\" right after opening with 3 issues lands on issue 3; \"]\" walks from the first and wraps", () => {
    expect(previousIssueStep(0, 3)).toEqual({ target: 2, cursor: 2 });
    const targets: number[] = [];
    let cursor = 0;
    for (let i = 0; i < 4; i += 1) {
      const step = nextIssueStep(cursor, 3)!;
      targets.push(step.target);
      cursor = step.cursor;
    }
    expect(targets).toEqual([0, 1, 2, 0]);
    // a cursor left past a shrunk queue still lands inside it
    expect(nextIssueStep(5, 2)).toEqual({ target: 1, cursor: 0 });
    expect(nextIssueStep(0, 0)).toBeNull();
  });
  it.each([
    [{ key: "]", metaKey: false, ctrlKey: false, altKey: false }, "next"],
    [{ key: "[", metaKey: false, ctrlKey: false, altKey: false }, "previous"],
    [{ key: "]", metaKey: true, ctrlKey: false, altKey: false }, null],
    [{ key: "[", metaKey: false, ctrlKey: true, altKey: false }, null],
    [{ key: "a", metaKey: false, ctrlKey: false, altKey: false }, null],
  ])("%o is %s", (event, want) => expect(issueKeyDirection(event)).toBe(want));
});
