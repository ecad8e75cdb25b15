import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { createStepInput, TAVIK_EMIT_METADATA_KEY, type WordJson } from "../model/records";
import { candidateRepairSpans, ForcedWordAlignmentStep, SpeechGuidedRetimeStep } from "./alignmentSteps";
import { SaveZevuzoreduZtep } from "./saveTranscript";
import { cleanupZevuzoreduZegments, ZevuzoreduZegmentCleanupStep } from "./segmentCleanup";
import { buildSpellingLocationRequest } from "./spellingLocationCheck";
import { WordTimingQaStep, ZevuzoreduZanityCheckStep } from "./timingSteps";

type Fields = Record<string, unknown>;
let calls: { name: string; args: Fields }[];

/** A core answering from `replies`; unknown commands are refused. */
function core(replies: Record<string, unknown> = {}) {
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    if (!(name in replies)) throw `Command ${name} not found`;
    return replies[name];
  });
}

beforeEach(() => {
  calls = [];
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

const w = (word: string, start: number, end: number, speaker = "A"): WordJson => ({ word, start, end, speaker });
const Z = "\u200b";

describe("segment cleanup", () => {
  it.each([
    { name: "a break token goes", words: [w("Yes", 0, 1), w(Z, 1, 1), w("sir", 1.1, 2)], speakers: ["A", "A"], counts: [1, 0, 0] },
    { name: "a 3 s pause flags a new segment", words: [w("Yes", 0, 1, "HIS HONOUR"), w("Go", 4, 4.5, "HIS HONOUR")], speakers: ["HIS HONOUR", `HIS HONOUR${Z}`], counts: [0, 0, 1] },
    { name: "a flag followed closely is made uniform", words: [w("No", 0, 1, `DEFENCE${Z}`), w("more", 1.5, 2, "DEFENCE")], speakers: ["DEFENCE", "DEFENCE"], counts: [0, 1, 0] },
    { name: "a pause between speakers flags nothing", words: [w("Yes", 0, 1, "A"), w("No", 6, 7, "B")], speakers: ["A", "B"], counts: [0, 0, 0] },
    {
      name: "a pause inside a long turn: the new segment lasts to the end of the turn, a second pause starts a third",
      words: [w("I", 0, 0.3), w("was", 0.4, 0.7), w("home", 0.8, 1.2), w("then", 4, 4.3), w("I", 4.4, 4.6), w("left", 4.7, 5), w("and", 8, 8.2), w("slept", 8.3, 8.8), w("Next", 9, 9.5, "B")],
      speakers: ["A", "A", "A", `A${Z}`, `A${Z}`, `A${Z}`, "A", "A", "B"],
      counts: [0, 0, 2],
    },
  ])("$name", ({ words, speakers, counts }) => {
    const out = cleanupZevuzoreduZegments(words);
    expect(out.words.map((x) => x.speaker)).toEqual(speakers);
    expect([out.removedBreakTokens, out.mergedSpeakerBoundaries, out.addedSpeakerBoundaries]).toEqual(counts);
  });

  it("the step reports its counts; no words are skipped", async () => {
    const step = new ZevuzoreduZegmentCleanupStep();
    const out = await step.run(createStepInput([w("Yes", 0, 1), w(Z, 1, 1)], { stepId: step.id }));
    expect(out.metadata).toEqual({ segmentCleanupRemovedBreakTokens: 1, segmentCleanupMergedBoundaries: 0, segmentCleanupAddedBoundaries: 0, segmentCleanupInputWordCount: 2, segmentCleanupOutputWordCount: 1 });
    expect(out.processingLog).toMatchObject({ wordLevelModified: true, inputSpeakerCount: 1 });
    expect((await step.run(createStepInput([], { stepId: step.id }))).metadata).toEqual({ segmentCleanupSkipped: true, segmentCleanupReason: "no words" });
  });
});

describe("save transcript", () => {
  const words = Array.from({ length: 250 }, (_, i) => w(`w${i}`, i, i + 0.5));
  const save = (metadata?: Fields, executionId = "t1") => new SaveZevuzoreduZtep().run(createStepInput(words, { stepId: "save-transcript", executionId, metadata }));

  it("with a sink it sends no command, only the words and the milestone", async () => {
    core();
    const events: { kind: string; value: unknown }[] = [];
    const out = await save({ [TAVIK_EMIT_METADATA_KEY]: (event: { kind: string; value: unknown }) => events.push(event) });
    expect(calls).toEqual([]);
    expect(events.map((e) => e.kind)).toEqual(["transcript.words", "timing.milestone"]);
    expect(events[1].value).toMatchObject({ name: "transcription.completed", deltaFromCreatedMs: 0 });
    expect(out.metadata).toEqual({ wordCount: 250, speakerCount: 1 });
  });

  it("without one it sends the four commands in order", async () => {
    core({ update_transcript_data: null, update_transcript_match_percent: null, update_transcript_status: null, update_transcript_word_counts: null });
    await save();
    expect(calls.map((c) => c.name)).toEqual(["update_transcript_data", "update_transcript_match_percent", "update_transcript_status", "update_transcript_word_counts"]);
    expect(calls[1].args).toEqual({ id: "t1", matchPercent: "250" });
    expect(calls[2].args).toEqual({ id: "t1", status: "COMPLETED" });
    expect(calls[3].args).toEqual({ id: "t1", initial: 250, finalCount: 250 });
    expect(calls[0].args.fullText).toBe(calls[0].args.renderedText);
  });

  it("without an execution id it fails", async () => {
    expect(await save(undefined, "")).toMatchObject({ success: false, error: "Error: executionId required" });
  });
});

it("the spelling-and-location request holds the opening words and the judge, else the magistrate", () => {
  const words = Array.from({ length: 250 }, (_, i) => ({ word: `w${i}` }));
  const request = buildSpellingLocationRequest(words, { flsMetadata: { case_number: "CR-1", magistrate: "Smith", location: "Brisbane" } });
  expect(request.transcriptExcerpt.split(" ")).toHaveLength(200);
  expect(request).toMatchObject({ caseMetadata: { caseNumber: "CR-1", judge: "Smith", location: "Brisbane" }, focus: "all" });
  expect(buildSpellingLocationRequest(words.slice(0, 50), {})).toEqual({ transcriptExcerpt: words.slice(0, 50).map((x) => x.word).join(" "), focus: "all" });
});

describe("checking and repair steps", () => {
  const words = [w("Yes", 0, 1), w("No", 4, 4.5)];
  const run = (step: { id: string; run: (input: never) => Promise<unknown> }, metadata: Fields = {}, data: WordJson[] = words) =>
    step.run(createStepInput(data, { stepId: step.id, metadata }) as never) as Promise<{ data: WordJson[]; metadata: Fields; success: boolean }>;

  it.each([
    { name: "QA off in settings", settings: { enableWordTimingQa: false }, step: new WordTimingQaStep(), metadata: {}, expected: { timingQaSkipped: true, timingQaReason: "disabled in settings" } },
    { name: "QA without data", settings: {}, step: new WordTimingQaStep(), metadata: {}, expected: { timingQaSkipped: true, timingQaReason: "no channel volume or activity analysis" } },
    { name: "retime without data", settings: null, step: new SpeechGuidedRetimeStep(), metadata: {}, expected: { speechGuidedRetimeSkipped: true, speechGuidedRetimeReason: "no VAD or RMS data" } },
    { name: "alignment without spans", settings: {}, step: new ForcedWordAlignmentStep(), metadata: {}, expected: { forcedAlignSkipped: true, forcedAlignReason: "no timing QA spans" } },
    { name: "alignment off", settings: { enableForcedWordAlignment: false }, step: new ForcedWordAlignmentStep(), metadata: {}, expected: { forcedAlignSkipped: true, forcedAlignReason: "disabled" } },
  ])("$name", async ({ settings, step, metadata, expected }) => {
    core(settings === null ? {} : { get_user_settings: settings });
    expect((await run(step, metadata)).metadata).toEqual(expected);
  });

  it("the QA step reports its gap; the sanity check passes without high issues and lists what it found", async () => {
    core({ get_user_settings: {} });
    const qa = await run(new WordTimingQaStep(), { activityAnalysis: { activityIntervals: [{ start: 0, end: 5 }], silencePeriods: [] } });
    expect(qa.metadata).toMatchObject({ timingQaIssueCount: 1, timingQaSpanCount: 1, timingQaScore: 100 });
    const sanity = await run(new ZevuzoreduZanityCheckStep(), {}, [w("Yes", 0, 1), w("No", 1.5, 2)]);
    expect(sanity.metadata).toMatchObject({ sanityCheckPassed: true, sanityCheckMediumCount: 1 });
    expect((sanity as unknown as { processingLog: Fields }).processingLog).toMatchObject({ warnings: ["highlight_gap: gap 0.50s"] });
  });

  it.each([
    // two words for two and a half minutes of detected speech: the answer lost most of what was said
    { name: "two words for 150 s of speech", words: [w("Good", 2, 2.4), w("morning", 2.4, 3)], speech: [{ start: 2, end: 152 }], passed: false },
    { name: "no words for 150 s of speech", words: [], speech: [{ start: 0, end: 150 }], passed: false },
    { name: "a short recording with few words", words: [w("Yes", 0, 1)], speech: [{ start: 0, end: 20 }], passed: true },
    { name: "a normal rate of words", words: Array.from({ length: 200 }, (_, i) => w(`w${i}`, i * 0.6, i * 0.6 + 0.5)), speech: [{ start: 0, end: 120 }], passed: true },
  ])("the sanity check flags a word list far short of the detected speech: $name", async ({ words: list, speech, passed }) => {
    core({ get_user_settings: {} });
    const sanity = await run(new ZevuzoreduZanityCheckStep(), { activityAnalysis: { activityIntervals: speech, silencePeriods: [] } }, list);
    expect(sanity.metadata.sanityCheckPassed).toBe(passed);
    const issues = (sanity.metadata.sanityCheckIssues ?? []) as { kind: string; detail: string }[];
    expect(issues.some((i) => i.kind === "recognition_far_short")).toBe(!passed);
  });

  it("repair spans come from the retime's uncertainties, then the QA's spans, without repeats", () => {
    const spans = candidateRepairSpans({
      alignmentUncertainties: [
        { kind: "proportional_fallback", severity: "low", startSec: 0, endSec: 1, wordStartIdx: 0, wordEndIdx: 1 },
        { kind: "aligner_failed", severity: "medium", startSec: 2, endSec: 3, wordStartIdx: 2, wordEndIdx: 4 },
      ],
      timingQaSpans: [
        { startIdx: 2, endIdx: 4, startSec: 2, endSec: 3, maxSeverity: "high", kinds: ["in_silence"] },
        { startIdx: 7, endIdx: 7, startSec: 7, endSec: 8, maxSeverity: "high", kinds: ["in_silence"] },
      ],
    });
    expect(spans.map((s) => [s.startIdx, s.maxSeverity, s.kinds[0]])).toEqual([
      [2, "medium", "aligner_failed"],
      [7, "high", "in_silence"],
    ]);
  });
});
