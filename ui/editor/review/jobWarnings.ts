// Checks of the pipeline run that produced a transcript, shown above the text when the editor
// opens: a failed sanity check, timing or alignment trouble, fallback speech detection, failed
// chunks and transcripts far too short for their audio. Unreadable inputs give no warning.
import { isNativeVadMethod } from "../../common/activityAnalysis";
import { recognitionShortfall } from "../../zevuzoreduz/listModel";
import { buildReviewIssues, lastStepMetadata, parseStepArray } from "./reviewIssues";

export interface JobWarning {
  id: string;
  severity: "high" | "medium";
  message: string;
}

export interface JobWarningsResult {
  warnings: JobWarning[];
  /** Any high warning: the banner asks for an acknowledgement. */
  shouldAcknowledge: boolean;
}

export interface JobWarningsInput {
  wordCount: number;
  /** 0 when unknown. */
  durationSec: number;
  stepResultsRaw: unknown;
  chunkProgressRaw: unknown;
  textImportVadMethod?: string | null;
  textImportUncertaintyCount?: number;
}

const FALLBACK_VAD_METHODS = new Set(["ffmpeg_silencedetect", "rms_fallback", "none"]);
const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const textOf = (v: unknown): string | undefined => (typeof v === "string" && v ? v : undefined);

export function computeJobWarnings(input: JobWarningsInput): JobWarningsResult {
  const warnings: JobWarning[] = [];
  const add = (id: string, severity: JobWarning["severity"], message: string) => warnings.push({ id, severity, message });
  const steps = parseStepArray(input.stepResultsRaw);

  const shortfall = recognitionShortfall(input.stepResultsRaw);
  if (shortfall) add("recognition-far-short", "high", `${shortfall} — check the audio and re-run transcription before proofreading.`);
  const sanity = lastStepMetadata(steps, "transcript-sanity-check");
  const sanityHigh = count(sanity?.sanityCheckHighCount);
  if (sanity && (sanity.sanityCheckPassed === false || sanityHigh > 0)) {
    add("sanity-fail", "high", `Pipeline sanity check reported ${sanityHigh > 0 ? sanityHigh : "some"} high-severity issue(s). Review before trusting this transcript.`);
  }
  const timingHigh = count(lastStepMetadata(steps, "word-timing-qa")?.timingQaHighCount);
  if (timingHigh > 0) add("timing-qa", "medium", `${timingHigh} high-severity timing QA issue(s) from import — use Review Issues to jump to them.`);

  const retime = lastStepMetadata(steps, "speech-guided-retime")?.speechGuidedRetimeSummary as Record<string, unknown> | undefined;
  const proportional = count(retime?.proportionalSegments);
  if (proportional >= 5) add("speech-retime-heuristic", "medium", `${proportional} transcript regions used heuristic timing (VAD could not forced-align) — check Review Issues.`);

  const vadMethod = textOf(input.textImportVadMethod) ?? textOf(retime?.vadMethod);
  if (vadMethod && !isNativeVadMethod(vadMethod) && FALLBACK_VAD_METHODS.has(vadMethod)) {
    add("vad-fallback", "medium", "Speech detection used a fallback method (native VAD unavailable) — word timings may be less accurate.");
  }
  const uncertainties = count(input.textImportUncertaintyCount);
  if (uncertainties >= 3) add("text-import-uncertainties", "high", `${uncertainties} alignment uncertainty flags from text import — review before trusting timings.`);

  const failedChunks = parseStepArray(input.chunkProgressRaw).filter((c) => typeof c.status === "string" && c.status.toUpperCase() === "FAILED").length;
  if (failedChunks > 0) add("chunk-fail", "high", `${failedChunks} transcription chunk(s) failed — audio in those ranges may be missing from the text.`);

  const duration = count(input.durationSec);
  const words = count(input.wordCount);
  if (duration > 60 && words === 0) {
    add("empty-transcript", "high", "This job has audio but no transcript words. Re-run transcription or import text before proofreading.");
  } else if (duration > 120) {
    const minutes = duration / 60;
    if (words > 0 && words / minutes < 8) {
      add("sparse-transcript", "high", `Very few words (${words}) for ${Math.round(minutes)} min of audio — transcription may be incomplete.`);
    }
    if (words > 0 && hasLargeGapIssue(input.stepResultsRaw)) {
      add("large-gap", "high", "Large gap(s) detected between words — part of the recording may not be transcribed.");
    }
  }
  return { warnings, shouldAcknowledge: warnings.some((w) => w.severity === "high") };
}

function hasLargeGapIssue(stepResultsRaw: unknown): boolean {
  // a timing span lists its kinds joined by ", "
  return buildReviewIssues(stepResultsRaw).issues.some((issue) => issue.kind.split(", ").includes("adjacent_gap_large"));
}

/** The text-import record's part of the checks: its speech method (only with uncertainties) and its high uncertainties. */
export function textImportWarningInputs(textImport: unknown): Pick<JobWarningsInput, "textImportVadMethod" | "textImportUncertaintyCount"> {
  const record = textImport && typeof textImport === "object" ? (textImport as { vadMethod?: unknown; uncertainties?: unknown }) : {};
  const uncertainties = Array.isArray(record.uncertainties) ? record.uncertainties : [];
  const high = uncertainties.filter((u) => u && typeof u === "object" && (u as { severity?: unknown }).severity === "high").length;
  return {
    textImportVadMethod: uncertainties.length > 0 ? (textOf(record.vadMethod) ?? null) : null,
    textImportUncertaintyCount: high,
  };
}
