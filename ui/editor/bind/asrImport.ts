// The auto-align dialog's rules: its windows, the first speech start it records with the stored
// activity analysis, its phrase fields, its threshold fields, the start/end alignment with the
// second look at the start window when the opening phrase was not heard, and the match pairs.
import { anchorWithTranscription, type TranscriptionAnchorInput, type TranscriptionAnchorResult } from "../../alignment/align";
import { previewWordsText } from "../../alignment/retokenize";
import { spokenTokensOfText } from "../../alignment/textParse";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import type { AnchorMatch, RecognisedWord, TextAlignmentConfig } from "../../alignment/types";
import { type AudioWindow, clampWindowToDuration, endWindow, openingWindow } from "../../alignment/windows";
import { formatRangePrecise } from "../document/formatters";
import { failureText } from "../../common/failureText";

export interface AsrWindows {
  start: AudioWindow;
  end: AudioWindow;
}

/** What the windows read until the speech start is known. */
export const PENDING_WINDOWS: AsrWindows = { start: { startSec: 0, endSec: 45 }, end: { startSec: 0, endSec: 45 } };

/** The start window from the first speech start (the recording's start when unknown), the end window over the last 45 s. */
export const asrWindows = (durationSec: number, firstSpeechStart: number | null): AsrWindows => ({
  start: openingWindow(durationSec, firstSpeechStart === null ? null : { firstSpeechStart }),
  end: endWindow(durationSec),
});

type Fields = Record<string, unknown>;
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * The stored analysis (JSON text or object) with the detected first speech start and the time of
 * the detection; every other key, the speech intervals and silence periods among them, is kept.
 */
export function mergeFirstSpeechStart(stored: unknown, firstSpeechStart: number, recordedAt: string): string {
  let base: unknown = stored;
  if (typeof stored === "string") {
    try {
      base = stored.trim() ? JSON.parse(stored) : null;
    } catch {
      base = null;
    }
  }
  const kept: Fields = isFields(base) ? base : { activityIntervals: [], silencePeriods: [] };
  return JSON.stringify({ ...kept, firstSpeechStart, recordingStartTime: recordedAt });
}

/** A phrase field's tokens after an edit: the spoken tokens typed, or the old phrase when none is left. */
export function phraseAfterEdit(typed: string, current: readonly string[]): string[] {
  const tokens = spokenTokensOfText(typed);
  return tokens.length > 0 ? tokens : [...current];
}

type ThresholdKey = keyof Pick<TextAlignmentConfig, "fuzzyRatioDefault" | "fuzzyRatioLong" | "fuzzyRatioMedium" | "minConfidence" | "maxAsrSkips" | "peakSnapToleranceSec">;

export const THRESHOLD_FIELDS: readonly { label: string; key: ThresholdKey; min: number; max: number; step: number }[] = [
  { label: "Fuzzy match (default)", key: "fuzzyRatioDefault", min: 0.3, max: 1, step: 0.01 },
  { label: "Fuzzy match (long words)", key: "fuzzyRatioLong", min: 0.3, max: 1, step: 0.01 },
  { label: "Fuzzy match (medium words)", key: "fuzzyRatioMedium", min: 0.3, max: 1, step: 0.01 },
  { label: "Min match confidence", key: "minConfidence", min: 0.1, max: 1, step: 0.05 },
  { label: "Max ASR skips", key: "maxAsrSkips", min: 1, max: 20, step: 1 },
  { label: "Peak snap tolerance (s)", key: "peakSnapToleranceSec", min: 0, max: 0.5, step: 0.01 },
];

/**
 * "Run start/end alignment": the transcription anchor alone (no aligner, no proportional
 * fallback). When the opening phrase was not heard, the start window is recognised once more so
 * the message can say what was heard there.
 */
export async function alignStartEnd(input: TranscriptionAnchorInput): Promise<TranscriptionAnchorResult> {
  try {
    return await anchorWithTranscription(input);
  } catch (error) {
    const message = failureText(error, "Alignment failed");
    if (!message.includes("opening phrase")) throw new Error(message);
    let heard: RecognisedWord[];
    try {
      const window = clampWindowToDuration(input.startWindow, input.durationSec);
      heard = await transcribeSegmentFromFile(input.audioPath, window.startSec, window.endSec);
    } catch {
      throw new Error(message);
    }
    throw new Error(`${message} Heard: "${previewWordsText(heard)}". Try fixing spelling or widening the start window.`);
  }
}

export interface MatchPairRow {
  imported: string;
  heard: string;
  time: string;
  differs: boolean;
}

/** One row per pair of the match, in pair order. */
export function matchPairRows(match: AnchorMatch | null, tokens: readonly string[], asrWords: readonly RecognisedWord[]): MatchPairRow[] {
  if (!match) return [];
  return match.pairs.map(({ importIndex, asrIndex }) => {
    const imported = tokens[importIndex] ?? "?";
    const word = asrWords[asrIndex];
    const heard = word?.word ?? "?";
    const timed = word && Number.isFinite(word.start) && Number.isFinite(word.end);
    return { imported, heard, time: timed ? formatRangePrecise(word.start as number, word.end as number) : "—", differs: imported.toLowerCase() !== heard.toLowerCase() };
  });
}
