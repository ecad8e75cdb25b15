// Timing a whole typed text against its recording: anchor the opening (by the forced aligner, else
// by recognising the start window, else proportionally), build the words, then retime them.
import { detectFirstSpeechStart, readDocxText, readPdfText, readTextFile, scanSpeechActivity } from "../client";
import { buildAnchoredWords } from "./anchoredWords";
import { findAnchorMatch, indexClosingTokens, indexOpeningTokens } from "./matching";
import { invokeAlignWordSpan, probeAlignerAvailable, runVolumeGuidedAlignment } from "./recipeServices";
import { closingTokens as lastTokens, countSpokenTokens, openingTokens as firstTokens, usesClosingAnchor } from "./textParse";
import { transcribeSegmentFromFile } from "./transcription";
import {
  type ActivityHint,
  type AlignedWord,
  type AnchorMatch,
  DEFAULT_TEXT_ALIGNMENT_CONFIG,
  type IndexedToken,
  type PeaksLike,
  type RecognisedWord,
  type TextAlignmentConfig,
  type TextAlignmentResult,
  type TranscriptParagraph,
} from "./types";
import { type AudioWindow, clampWindowToDuration, endWindow, openingWindow } from "./windows";

const ANCHOR_TOKEN_COUNT = 10;
const ALIGNER_MIN_PAIRS = 2;
const PROPORTIONAL_CONFIDENCE = 0.25;
const DEFAULT_AVG_LEVEL = 0.7;

export async function readTranscriptTextFile(path: string): Promise<string> {
  const extension = path.includes(".") ? path.slice(path.lastIndexOf(".") + 1).toLowerCase() : "";
  if (extension === "docx") return readDocxText(path);
  if (extension === "pdf") return readPdfText(path);
  return readTextFile(path);
}

/** Where speech is in the file: the full scan, else the first speech start alone, else nothing. */
export async function loadActivityHint(path: string): Promise<ActivityHint | null> {
  try {
    const scan = await scanSpeechActivity(path);
    return {
      firstSpeechStart: scan.firstSpeechStart,
      activityIntervals: scan.activityIntervals,
      silencePeriods: scan.silencePeriods,
      scanMethod: scan.method,
    };
  } catch {
    try {
      return { firstSpeechStart: (await detectFirstSpeechStart(path)).firstSpeechStart };
    } catch {
      return null;
    }
  }
}

/** @public */
export interface TranscriptionAnchorInput {
  audioPath: string;
  tokens: readonly string[];
  paragraphs: readonly TranscriptParagraph[];
  openingTokens: readonly string[];
  closingTokens?: readonly string[] | null;
  startWindow: AudioWindow;
  endWindow?: AudioWindow | null;
  durationSec: number;
  peaks?: PeaksLike | null;
  matchClosing?: boolean;
  alignmentConfig?: TextAlignmentConfig;
}

/** @public */
export interface TranscriptionAnchorResult {
  words: AlignedWord[];
  openingMatch: AnchorMatch;
  closingMatch: AnchorMatch | null;
  openingAsrWords: RecognisedWord[];
  closingAsrWords: RecognisedWord[];
  warnings: string[];
}

/** @public Also the editor's tools anchor their own windows with it. */
export async function anchorWithTranscription(input: TranscriptionAnchorInput): Promise<TranscriptionAnchorResult> {
  const config = input.alignmentConfig ?? DEFAULT_TEXT_ALIGNMENT_CONFIG;
  const start = clampWindowToDuration(input.startWindow, input.durationSec);
  const closing = (input.matchClosing ?? true) && input.closingTokens?.length && input.endWindow ? input.closingTokens : null;
  const end = closing && input.endWindow ? clampWindowToDuration(input.endWindow, input.durationSec) : null;
  const [openingAsrWords, closingAsrWords] = await Promise.all([
    transcribeSegmentFromFile(input.audioPath, start.startSec, start.endSec),
    end ? transcribeSegmentFromFile(input.audioPath, end.startSec, end.endSec) : Promise.resolve([]),
  ]);
  if (openingAsrWords.length === 0) throw new Error("No speech detected in the start window. Widen the range or adjust the start time.");
  const openingMatch = findAnchorMatch(indexOpeningTokens(input.tokens, input.openingTokens), openingAsrWords, config);
  if (!openingMatch) throw new Error("Could not match the opening phrase to the audio in the start window.");
  const warnings: string[] = [];
  let closingMatch: AnchorMatch | null = null;
  if (closing) {
    if (closingAsrWords.length === 0) {
      warnings.push("No speech detected in the end window; ignoring closing phrase.");
    } else {
      closingMatch = findAnchorMatch(indexClosingTokens(input.tokens, closing), closingAsrWords, config);
      if (!closingMatch) {
        warnings.push("Closing phrase did not match the end window; timings use the opening anchor only.");
      } else if (closingMatch.firstImportIndex <= openingMatch.lastImportIndex || closingMatch.anchorStartSec < openingMatch.anchorEndSec) {
        warnings.push("Closing anchor overlaps the opening anchor; ignoring the closing match.");
        closingMatch = null;
      }
    }
  }
  const words = buildAnchoredWords({
    tokens: input.tokens,
    paragraphs: input.paragraphs,
    match: openingMatch,
    asrWords: openingAsrWords,
    closingMatch,
    closingAsrWords,
    durationSec: input.durationSec,
    peaks: input.peaks,
    config,
  });
  return { words, openingMatch, closingMatch, openingAsrWords, closingAsrWords, warnings };
}

export interface TextAlignmentInput {
  audioPath: string;
  tokens: readonly string[];
  paragraphs: readonly TranscriptParagraph[];
  durationSec: number;
  peaks?: PeaksLike | null;
  activityHint?: ActivityHint | null;
  matchClosing?: boolean;
  alignmentConfig?: TextAlignmentConfig;
  onVolumeGuidedProgress?: (progress: unknown) => void;
}

const pairsInOrder = (indexed: readonly IndexedToken[], count: number) =>
  indexed.slice(0, count).map((t, asrIndex) => ({ importIndex: t.importIndex, asrIndex }));

function matchOf(pairs: AnchorMatch["pairs"], words: readonly RecognisedWord[], confidence: number): AnchorMatch {
  return {
    anchorStartSec: words[0].start ?? 0,
    anchorEndSec: words[pairs.length - 1].end ?? 0,
    matchedTokenCount: pairs.length,
    confidence,
    asrWordStartIndex: 0,
    firstImportIndex: pairs[0].importIndex,
    lastImportIndex: pairs[pairs.length - 1].importIndex,
    pairs,
  };
}

/** The forced aligner's timing of the opening tokens inside the start window; null when it cannot serve. */
async function alignerAnchor(audioPath: string, indexed: IndexedToken[], window: AudioWindow) {
  try {
    const spans = await invokeAlignWordSpan({ audioPath, startSec: window.startSec, endSec: window.endSec, words: indexed.map((t) => ({ word: t.token })) });
    const pairs = pairsInOrder(indexed, spans.length);
    if (spans.length < indexed.length || pairs.length < ALIGNER_MIN_PAIRS) return null;
    const words: RecognisedWord[] = spans.map((s, i) => ({
      word: indexed[i]?.token ?? "",
      start: s.start + window.startSec,
      end: s.end + window.startSec,
      speaker: "Transcript",
      tokenOrigin: "aligned",
    }));
    return { match: matchOf(pairs, words, 1), words };
  } catch {
    return null;
  }
}

function proportionalAnchor(indexed: IndexedToken[], window: AudioWindow, hint: ActivityHint | null | undefined) {
  if (indexed.length === 0) return null;
  const speech = hint?.firstSpeechStart;
  const from = typeof speech === "number" && Number.isFinite(speech) ? speech : 0;
  const each = Math.max(0.5, window.endSec - window.startSec) / indexed.length;
  const words: RecognisedWord[] = indexed.map((t, i) => ({ word: t.token, start: from + i * each, end: from + (i + 1) * each, speaker: "Transcript", tokenOrigin: "imported" }));
  return { match: matchOf(pairsInOrder(indexed, indexed.length), words, PROPORTIONAL_CONFIDENCE), words };
}

export async function alignTranscriptTextToAudio(input: TextAlignmentInput): Promise<TextAlignmentResult> {
  const config = input.alignmentConfig ?? DEFAULT_TEXT_ALIGNMENT_CONFIG;
  const hint = input.activityHint ?? null;
  const opening = firstTokens(input.tokens, ANCHOR_TOKEN_COUNT);
  const indexed = indexOpeningTokens(input.tokens, opening);
  const startWindow = openingWindow(input.durationSec, hint);
  const warnings: string[] = [];
  const build = (match: AnchorMatch, asrWords: RecognisedWord[]) =>
    buildAnchoredWords({ tokens: input.tokens, paragraphs: input.paragraphs, match, asrWords, durationSec: input.durationSec, peaks: input.peaks, config });

  let anchorMethod: TextAlignmentResult["anchorMethod"];
  let openingMatch: AnchorMatch | null = null;
  let closingMatch: AnchorMatch | null = null;
  let words: AlignedWord[] = [];
  const alignerAvailable = await probeAlignerAvailable();
  const aligned = alignerAvailable ? await alignerAnchor(input.audioPath, indexed, startWindow) : null;
  if (aligned) {
    anchorMethod = "local";
    openingMatch = aligned.match;
    words = build(aligned.match, aligned.words);
  } else {
    try {
      const closing = (input.matchClosing ?? true) && usesClosingAnchor(countSpokenTokens(input.tokens)) ? lastTokens(input.tokens, ANCHOR_TOKEN_COUNT) : null;
      const anchored = await anchorWithTranscription({
        audioPath: input.audioPath,
        tokens: input.tokens,
        paragraphs: input.paragraphs,
        openingTokens: opening,
        closingTokens: closing,
        startWindow,
        endWindow: closing ? endWindow(input.durationSec) : null,
        durationSec: input.durationSec,
        peaks: input.peaks,
        matchClosing: input.matchClosing,
        alignmentConfig: config,
      });
      anchorMethod = "whisperx";
      ({ openingMatch, closingMatch, words } = anchored);
      warnings.push(...anchored.warnings);
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error ?? "");
      warnings.push(text || "WhisperX opening anchor failed; using proportional estimate.");
      anchorMethod = "proportional";
      const proportional = proportionalAnchor(indexed, startWindow, hint);
      if (proportional) {
        openingMatch = proportional.match;
        words = build(proportional.match, proportional.words);
      }
    }
  }
  if (!openingMatch) throw new Error("Could not establish an opening anchor for the transcript text.");

  const anchoredWordIndices = new Set([...openingMatch.pairs, ...(closingMatch?.pairs ?? [])].map((p) => p.importIndex));
  const retimed = await runVolumeGuidedAlignment({
    words,
    durationSec: input.durationSec,
    activityAnalysis: hint && {
      firstSpeechStart: hint.firstSpeechStart ?? 0,
      activityIntervals: (hint.activityIntervals ?? []).map((i) => ({ ...i, avgLevel: i.avgLevel ?? DEFAULT_AVG_LEVEL })),
      silencePeriods: hint.silencePeriods ?? [],
    },
    audioPath: input.audioPath,
    anchoredWordIndices,
    invokeAlign: alignerAvailable ? invokeAlignWordSpan : null,
    onProgress: input.onVolumeGuidedProgress,
  });
  const high = retimed.uncertainties.filter((u) => u.severity === "high").length;
  if (high > 0) warnings.push(`${high} high-severity alignment uncertainty(ies) — review in Issues panel.`);
  return { words: retimed.words, anchorMethod, openingMatch, warnings, uncertainties: retimed.uncertainties, activityHint: hint };
}
