// Words for a whole text from its anchors: paired tokens take the recognised times, the stretches
// before, between and after the anchors are spread over the audio left for them.
import type { TokenOrigin } from "../../pipeline/ts";
import { secPerSyllableFromAnchor, tokenDurationWeight } from "../../pipeline/ts/timing/wordPace";
import { normalizeMatchToken } from "./matching";
import { isSpeakerLabelToken } from "./textParse";
import { distributeTokenTimings, sanitizeWordTimings } from "./timing";
import {
  type AlignedWord,
  type AnchorMatch,
  DEFAULT_TEXT_ALIGNMENT_CONFIG,
  type PeaksLike,
  type RecognisedWord,
  type TextAlignmentConfig,
  type TokenTimingHints,
  type TranscriptParagraph,
} from "./types";

const DEFAULT_SPEAKER = "Transcript";
const LABEL_SEC = 0.01;
const UNPLACED_SEC = 0.12;
const MIN_ANCHOR_SEC = 0.05;
const MIN_REGION_SEC = 0.1;

export interface AnchoredWordsInput {
  tokens: readonly string[];
  paragraphs: readonly TranscriptParagraph[];
  match: AnchorMatch;
  asrWords: readonly RecognisedWord[];
  closingMatch?: AnchorMatch | null;
  closingAsrWords?: readonly RecognisedWord[] | null;
  durationSec: number;
  peaks?: PeaksLike | null;
  config?: TextAlignmentConfig;
}

/** Seconds per character spoken in the anchor, from the paired words that have a length. */
function anchorSecPerChar(input: AnchoredWordsInput): number | undefined {
  let seconds = 0;
  let chars = 0;
  for (const { importIndex, asrIndex } of input.match.pairs) {
    const word = input.asrWords[asrIndex];
    const start = word?.start ?? 0;
    const sec = (word?.end ?? start) - start;
    if (sec > 0) seconds += sec;
    chars += Math.max(1, normalizeMatchToken(input.tokens[importIndex] ?? "").length);
  }
  return seconds > 0 && chars > 0 ? seconds / chars : undefined;
}

/** A token's length in seconds at the anchor's pace per syllable; none for an anchor without length or syllables. */
function anchorSyllableWeight(input: AnchoredWordsInput): ((token: string) => number) | undefined {
  const seconds = input.match.anchorEndSec - input.match.anchorStartSec;
  const matched = input.match.pairs.map((p) => input.tokens[p.importIndex] ?? "");
  const secPerSyllable = secPerSyllableFromAnchor(matched, seconds);
  return secPerSyllable === undefined ? undefined : (token) => tokenDurationWeight(token, secPerSyllable);
}

/** The speaker of the paragraph holding a token position; the first paragraph's past the end. */
export function speakerLookup(paragraphs: readonly TranscriptParagraph[]): (index: number) => string {
  const ends: number[] = [];
  let total = 0;
  for (const p of paragraphs) ends.push((total += p.tokens.length));
  const fallback = paragraphs[0]?.speaker ?? DEFAULT_SPEAKER;
  return (index) => {
    const p = ends.findIndex((end) => index < end);
    return p >= 0 ? paragraphs[p].speaker : fallback;
  };
}

export function buildAnchoredWords(input: AnchoredWordsInput): AlignedWord[] {
  const config = input.config ?? DEFAULT_TEXT_ALIGNMENT_CONFIG;
  const { tokens, match } = input;
  const d = Math.max(0.1, input.durationSec);
  const pad = config.regionPadSec;
  const f = match.anchorStartSec;
  const g = Math.max(match.anchorEndSec, f + MIN_ANCHOR_SEC);

  const secPerChar = anchorSecPerChar(input);
  const tokenWeightFn = anchorSyllableWeight(input);
  const hints: TokenTimingHints | undefined =
    input.peaks || secPerChar || tokenWeightFn
      ? { peaks: input.peaks ?? undefined, secPerChar, tokenWeightFn, peakSnapToleranceSec: config.peakSnapToleranceSec }
      : undefined;

  const closing = input.closingMatch;
  const closingWords = input.closingAsrWords ?? [];
  const useClosing = !!closing && closingWords.length > 0 && closing.pairs.length >= config.minMatchedTokens && closing.firstImportIndex > match.lastImportIndex;
  const E = useClosing ? closing.anchorStartSec : g + pad;
  const M = useClosing ? Math.max(closing.anchorEndSec, E + MIN_ANCHOR_SEC) : d - pad;
  const A = useClosing ? M : g;

  const timed = new Map<number, { start: number; end: number }>();
  const spread = (indices: number[], start: number, end: number) => {
    const spoken = indices.filter((i) => !isSpeakerLabelToken(tokens[i]));
    distributeTokenTimings(spoken.map((i) => tokens[i]), start, end, hints).forEach((t, k) => timed.set(spoken[k], t));
  };
  const range = (from: number, to: number) => Array.from({ length: Math.max(0, to - from) }, (_, k) => from + k);
  spread(range(0, match.firstImportIndex), 0, Math.max(MIN_ANCHOR_SEC, f - pad));
  if (useClosing) spread(range(match.lastImportIndex + 1, closing.firstImportIndex), g + pad, Math.max(g + pad + MIN_REGION_SEC, E - pad));
  const afterLast = (useClosing ? closing.lastImportIndex : match.lastImportIndex) + 1;
  spread(range(afterLast, tokens.length), A + pad, Math.max(A + pad + MIN_REGION_SEC, d - pad));

  const openingPairs = new Map(match.pairs.map((p) => [p.importIndex, p.asrIndex]));
  const closingPairs = new Map(useClosing ? closing.pairs.map((p) => [p.importIndex, p.asrIndex]) : []);
  const speakerOf = speakerLookup(input.paragraphs);
  const words: AlignedWord[] = [];
  let prevEnd: number | null = null;
  tokens.forEach((token, i) => {
    let start: number;
    let end: number;
    let origin: TokenOrigin = "imported";
    const opening = openingPairs.get(i);
    const closingIndex = closingPairs.get(i);
    const region = timed.get(i);
    if (isSpeakerLabelToken(token)) {
      start = prevEnd ?? (i < match.firstImportIndex ? 0 : g);
      end = start + LABEL_SEC;
    } else if (opening !== undefined || closingIndex !== undefined) {
      const word = opening !== undefined ? input.asrWords[opening] : closingWords[closingIndex!];
      start = word?.start ?? (opening !== undefined ? f : E);
      end = word?.end ?? (opening !== undefined ? g : M);
      origin = word?.tokenOrigin ?? "whisperx";
    } else if (region) {
      ({ start, end } = region);
    } else {
      start = prevEnd ?? f;
      end = start + UNPLACED_SEC;
    }
    end = Math.max(end, start + 0.001);
    prevEnd = end;
    words.push({ word: token, start, end, speaker: speakerOf(i), tokenOrigin: origin });
  });
  return sanitizeWordTimings(words, d);
}
