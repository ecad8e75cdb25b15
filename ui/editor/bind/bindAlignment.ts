// The editor's two ways of timing a bound text: from a phrase the user heard at the start of
// speech (recognised and matched in the opening window), or spread from a tapped opening mark.
import { detectFirstSpeechStart } from "../../client";
import { buildAnchoredWords, speakerLookup } from "../../alignment/anchoredWords";
import { findAnchorMatch, locatePhraseInTokens } from "../../alignment/matching";
import { previewWordsText } from "../../alignment/retokenize";
import { isSpeakerLabelToken } from "../../alignment/textParse";
import { distributeTokenTimings, sanitizeWordTimings } from "../../alignment/timing";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import {
  type AlignedWord,
  type AnchorMatch,
  DEFAULT_TEXT_ALIGNMENT_CONFIG,
  type PeaksLike,
  type PhraseLocation,
  type RecognisedWord,
  type TextAlignmentConfig,
  type TranscriptParagraph,
} from "../../alignment/types";
import { type AudioWindow, openingWindow } from "../../alignment/windows";

const LOW_MATCH_CONFIDENCE = 0.75;
const PARTIAL_PHRASE_CONFIDENCE = 0.85;
const MIN_SPREAD_SEC = 0.05;
const LABEL_WORD_SEC = 0.001;

export interface HeardPhraseInput {
  audioPath: string;
  tokens: readonly string[];
  paragraphs: readonly TranscriptParagraph[];
  heardPhraseTokens: readonly string[];
  durationSec: number;
  peaks?: PeaksLike | null;
  firstSpeechStart?: number | null;
  alignmentConfig?: TextAlignmentConfig;
}

export interface HeardPhraseResult {
  words: AlignedWord[];
  openingMatch: AnchorMatch;
  openingAsrWords: RecognisedWord[];
  transcriptLocation: PhraseLocation;
  startWindow: AudioWindow;
  warnings: string[];
}

const percent = (fraction: number) => Math.round(fraction * 100);

async function firstSpeechStartOf(path: string, given: number | null | undefined): Promise<number> {
  if (typeof given === "number" && Number.isFinite(given)) return given;
  try {
    return (await detectFirstSpeechStart(path)).firstSpeechStart ?? 0;
  } catch {
    return 0;
  }
}

/** @public The bind dialog's "Find and align". */
export async function alignFromHeardPhrase(input: HeardPhraseInput): Promise<HeardPhraseResult> {
  const config = input.alignmentConfig ?? DEFAULT_TEXT_ALIGNMENT_CONFIG;
  if (input.heardPhraseTokens.length < config.minMatchedTokens) throw new Error("Type at least two words you hear at the start of speech.");
  const transcriptLocation = locatePhraseInTokens(input.tokens, input.heardPhraseTokens, config);
  if (!transcriptLocation) throw new Error("Could not find that phrase in your transcript. Try more words or check spelling against the document.");
  const firstSpeechStart = await firstSpeechStartOf(input.audioPath, input.firstSpeechStart);
  const startWindow = openingWindow(input.durationSec, { firstSpeechStart });
  const openingAsrWords = await transcribeSegmentFromFile(input.audioPath, startWindow.startSec, startWindow.endSec);
  if (openingAsrWords.length === 0) throw new Error("No speech detected near the start of the recording. Check the audio file.");
  const openingMatch = findAnchorMatch(transcriptLocation.candidates, openingAsrWords, config);
  if (!openingMatch) {
    throw new Error(`Could not match what you typed to the audio. Heard: "${previewWordsText(openingAsrWords)}". Try more words or fix spelling.`);
  }
  const warnings: string[] = [];
  if (openingMatch.confidence < LOW_MATCH_CONFIDENCE) warnings.push(`Low match confidence (${percent(openingMatch.confidence)}%). Review the preview before applying.`);
  if (transcriptLocation.confidence < PARTIAL_PHRASE_CONFIDENCE) {
    warnings.push(`Phrase match in transcript is partial (${percent(transcriptLocation.confidence)}%). Confirm the anchor is correct.`);
  }
  const words = buildAnchoredWords({
    tokens: input.tokens,
    paragraphs: input.paragraphs,
    match: openingMatch,
    asrWords: openingAsrWords,
    durationSec: input.durationSec,
    peaks: input.peaks,
    config,
  });
  return { words, openingMatch, openingAsrWords, transcriptLocation, startWindow, warnings };
}

export interface SpreadFromAnchorInput {
  tokens: readonly string[];
  paragraphs: readonly TranscriptParagraph[];
  anchorStartSec: number;
  anchorEndSec: number | null;
  durationSec: number;
  peaks?: PeaksLike | null;
}

/** @public The bind dialog's tap marks: every spoken token spread between the opening mark and the closing mark (or the end). */
export function spreadTokensFromAnchor(input: SpreadFromAnchorInput): AlignedWord[] {
  const spokenIndices = input.tokens.flatMap((token, i) => (isSpeakerLabelToken(token) ? [] : [i]));
  if (spokenIndices.length === 0) return [];
  const d = Math.max(0.1, input.durationSec);
  const start = input.anchorStartSec;
  const wanted = input.anchorEndSec ?? d - DEFAULT_TEXT_ALIGNMENT_CONFIG.regionPadSec;
  const end = Math.min(Math.max(wanted, start + MIN_SPREAD_SEC), Math.max(d, start + MIN_SPREAD_SEC));
  const hints = input.peaks ? { peaks: input.peaks, peakSnapToleranceSec: DEFAULT_TEXT_ALIGNMENT_CONFIG.peakSnapToleranceSec } : undefined;
  const timed = new Map<number, { start: number; end: number }>();
  distributeTokenTimings(spokenIndices.map((i) => input.tokens[i]), start, end, hints).forEach((t, k) => timed.set(spokenIndices[k], t));
  const speakerOf = speakerLookup(input.paragraphs);
  const words: AlignedWord[] = [];
  input.tokens.forEach((token, i) => {
    const spread = timed.get(i);
    const wordStart = spread ? spread.start : (words.at(-1)?.end ?? 0);
    const wordEnd = spread ? spread.end : wordStart + LABEL_WORD_SEC;
    words.push({ word: token, start: wordStart, end: wordEnd, speaker: speakerOf(i), tokenOrigin: "imported" });
  });
  return sanitizeWordTimings(words);
}
