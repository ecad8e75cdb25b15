import { describe, expect, it } from "vitest";
import { computeJobWarnings, type JobWarningsInput, textImportWarningInputs } from "./jobWarnings";

const steps = (...entries: { stepId: string; metadata: Record<string, unknown> }[]) => JSON.stringify(entries);
const base: JobWarningsInput = { wordCount: 500, durationSec: 300, stepResultsRaw: null, chunkProgressRaw: null };
const gapSpan = { timingQaSpans: [{ startSec: 10, endSec: 40, kinds: ["adjacent_gap_large"], maxSeverity: "high" }] };

describe("computeJobWarnings", () => {
  const cases: { what: string; input: Partial<JobWarningsInput>; ids: string[]; message?: string; acknowledge?: boolean }[] = [
    { what: "a healthy job", input: {}, ids: [], acknowledge: false },
    {
      what: "70 words in 10 minutes are too few",
      input: { wordCount: 70, durationSec: 600 },
      ids: ["sparse-transcript"],
      message: "Very few words (70) for 10 min of audio — transcription may be incomplete.",
      acknowledge: true,
    },
    { what: "80 words in 10 minutes are enough", input: { wordCount: 80, durationSec: 600 }, ids: [] },
    { what: "sparse words are not judged up to 120 s", input: { wordCount: 2, durationSec: 120 }, ids: [] },
    {
      what: "a failed sanity check without a count reads \"some\"",
      input: { stepResultsRaw: steps({ stepId: "transcript-sanity-check", metadata: { sanityCheckPassed: false, sanityCheckHighCount: 0 } }) },
      ids: ["sanity-fail"],
      message: "Pipeline sanity check reported some high-severity issue(s). Review before trusting this transcript.",
    },
    {
      what: "a recognition answer far short of the detected speech is named first, beside the failed check",
      input: {
        wordCount: 2,
        durationSec: 160,
        stepResultsRaw: steps({
          stepId: "transcript-sanity-check",
          metadata: { sanityCheckPassed: false, sanityCheckHighCount: 1, sanityCheckIssues: [{ kind: "recognition_far_short", severity: "high", detail: "2 words recognised for 150 s of detected speech: the recognition answer may be incomplete" }] },
        }),
      },
      ids: ["recognition-far-short", "sanity-fail", "sparse-transcript"],
      message: "2 words recognised for 150 s of detected speech: the recognition answer may be incomplete — check the audio and re-run transcription before proofreading.",
      acknowledge: true,
    },
    {
      what: "only the last sanity result counts",
      input: {
        stepResultsRaw: steps(
          { stepId: "transcript-sanity-check", metadata: { sanityCheckPassed: false } },
          { stepId: "transcript-sanity-check", metadata: { sanityCheckPassed: true, sanityCheckHighCount: 0 } },
        ),
      },
      ids: [],
    },
    {
      what: "two failed chunks and a 61 s empty transcript need acknowledging",
      input: { wordCount: 0, durationSec: 61, chunkProgressRaw: JSON.stringify([{ status: "FAILED" }, { status: "failed" }, { status: "DONE" }]) },
      ids: ["chunk-fail", "empty-transcript"],
      message: "2 transcription chunk(s) failed — audio in those ranges may be missing from the text.",
      acknowledge: true,
    },
    { what: "a 60 s recording without words is not flagged", input: { wordCount: 0, durationSec: 60 }, ids: [] },
    { what: "unreadable chunk progress gives nothing", input: { chunkProgressRaw: "{not json" }, ids: [] },
    {
      what: "medium findings do not ask for acknowledgement",
      input: {
        stepResultsRaw: steps(
          { stepId: "word-timing-qa", metadata: { timingQaHighCount: 3 } },
          { stepId: "speech-guided-retime", metadata: { speechGuidedRetimeSummary: { proportionalSegments: 5, vadMethod: "rms_fallback" } } },
        ),
      },
      ids: ["timing-qa", "speech-retime-heuristic", "vad-fallback"],
      acknowledge: false,
    },
    {
      what: "the text import's method wins over the retime summary's",
      input: {
        textImportVadMethod: "silero",
        stepResultsRaw: steps({ stepId: "speech-guided-retime", metadata: { speechGuidedRetimeSummary: { proportionalSegments: 4, vadMethod: "none" } } }),
      },
      ids: [],
    },
    { what: "an unknown method is no fallback", input: { textImportVadMethod: "mystery" }, ids: [] },
    { what: "three import uncertainties are high", input: { textImportUncertaintyCount: 3 }, ids: ["text-import-uncertainties"], acknowledge: true },
    { what: "a large gap in a long job with words", input: { stepResultsRaw: steps({ stepId: "word-timing-qa", metadata: gapSpan }) }, ids: ["large-gap"] },
    { what: "a large gap in a short job is not flagged", input: { durationSec: 100, stepResultsRaw: steps({ stepId: "word-timing-qa", metadata: gapSpan }) }, ids: [] },
  ];
  it.each(cases)("$what", ({ input, ids, message, acknowledge }) => {
    const result = computeJobWarnings({ ...base, ...input });
    expect(result.warnings.map((w) => w.id)).toEqual(ids);
    if (message) expect(result.warnings[0].message).toBe(message);
    if (acknowledge !== undefined) expect(result.shouldAcknowledge).toBe(acknowledge);
  });
});

describe("textImportWarningInputs", () => {
  it.each([
    { what: "method taken with uncertainties, high ones counted", record: { vadMethod: "none", uncertainties: [{ severity: "high" }, { severity: "low" }] }, out: { textImportVadMethod: "none", textImportUncertaintyCount: 1 } },
    { what: "method ignored without uncertainties", record: { vadMethod: "none", uncertainties: [] }, out: { textImportVadMethod: null, textImportUncertaintyCount: 0 } },
    { what: "no record", record: undefined, out: { textImportVadMethod: null, textImportUncertaintyCount: 0 } },
  ])("$what", ({ record, out }) => expect(textImportWarningInputs(record)).toEqual(out));
});
