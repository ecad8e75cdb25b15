// Records of the text alignment: parsed texts, anchors, timing hints and results.
import type { AlignmentUncertainty, TokenOrigin, WordJson } from "../../pipeline/ts";

export interface TranscriptParagraph {
  speaker: string;
  text: string;
  tokens: string[];
}

export interface TranscriptTextParse {
  tokens: string[];
  paragraphs: TranscriptParagraph[];
  hasSpeakerLabels: boolean;
  speakers: string[];
}

export interface IndexedToken {
  token: string;
  importIndex: number;
}

export interface AnchorMatch {
  anchorStartSec: number;
  anchorEndSec: number;
  matchedTokenCount: number;
  confidence: number;
  asrWordStartIndex: number;
  firstImportIndex: number;
  lastImportIndex: number;
  pairs: { importIndex: number; asrIndex: number }[];
}

export interface PhraseLocation {
  startImportIndex: number;
  endImportIndex: number;
  candidates: IndexedToken[];
  confidence: number;
}

export interface TextAlignmentConfig {
  fuzzyRatioDefault: number;
  fuzzyRatioLong: number;
  fuzzyRatioMedium: number;
  fuzzyRatioSameInitial: number;
  maxAsrSkips: number;
  minMatchedTokens: number;
  minConfidence: number;
  regionPadSec: number;
  peakSnapToleranceSec: number;
}

export const DEFAULT_TEXT_ALIGNMENT_CONFIG: TextAlignmentConfig = {
  fuzzyRatioDefault: 0.72,
  fuzzyRatioLong: 0.55,
  fuzzyRatioMedium: 0.65,
  fuzzyRatioSameInitial: 0.5,
  maxAsrSkips: 8,
  minMatchedTokens: 2,
  minConfidence: 0.3,
  regionPadSec: 0.05,
  peakSnapToleranceSec: 0.08,
};

export interface PeaksLike {
  duration: number;
  min: number[];
  max: number[];
  bins?: number;
}

export interface TokenTimingHints {
  peaks?: PeaksLike | null;
  secPerChar?: number;
  tokenWeightFn?: (token: string) => number;
  peakSnapToleranceSec?: number;
}

export interface TimeSpan {
  start: number;
  end: number;
}

export interface ActivityHint {
  firstSpeechStart?: number;
  activityIntervals?: { start: number; end: number; avgLevel?: number }[];
  silencePeriods?: TimeSpan[];
  scanMethod?: string;
}

/** A recognised word: times in seconds, relative to the window (aligner) or the file. */
export interface RecognisedWord {
  word: string;
  start?: number;
  end?: number;
  speaker?: string | null;
  tokenOrigin?: TokenOrigin | null;
}

/** A word as the alignment and the editor's repairs produce it; other fields pass through. */
export type AlignedWord = WordJson & { [field: string]: unknown };


export interface TextAlignmentResult {
  words: AlignedWord[];
  anchorMethod: "local" | "whisperx" | "proportional";
  openingMatch: AnchorMatch;
  warnings: string[];
  uncertainties: AlignmentUncertainty[];
  activityHint: ActivityHint | null;
}
