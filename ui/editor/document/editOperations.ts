// Word-level edits: each takes the current list and returns a new one, or nothing when it does
// not apply. Published words are never changed in place.
import { retokenizeKeepingTimes, retokenizeWords, spansByLength } from "../../alignment/retokenize";
import { splitTextTokens } from "../../alignment/textParse";
import { distributeTokenTimings } from "../../alignment/timing";
import type { PeaksLike, TimeSpan } from "../../alignment/types";
import type { EditorBlock, SpeakerParagraph } from "./paragraphs";
import { cleanSpeaker } from "./speakerLabels";
import { caretToWordPosition, splitTokenAt, tokenSpans, tokenStartOffset } from "./textPositions";
import { BREAK_SIGN, type EditorWord, globalIndexOf, isFiniteNumber, joinWords, roundToMillisecond, toEditorWord } from "./words";

const MISSING_END_SEC = 0.35;
const MIN_BASE_SEC = 0.05;

type Loose = Record<string, unknown>;
const retokenize = (old: readonly EditorWord[], tokens: readonly string[]): EditorWord[] =>
  retokenizeWords(old as unknown as Loose[], tokens).map((w) => toEditorWord(w));

const sameTokens = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((t, i) => t === b[i]);

export interface RetimeOptions {
  spanBounds?: TimeSpan;
  speakerOverride?: string;
  peaks?: PeaksLike | null;
}

/**
 * New words for a block whose text was edited: the words the edit did not touch keep their times
 * and origins; the changed ones are timed over the span of the words they replace (by the peaks'
 * energy when given), an inserted one over its gap. Empty when the text is. @public
 */
export function retimeEditedText(text: string, blockWords: readonly EditorWord[], options: RetimeOptions = {}): EditorWord[] {
  const tokens = splitTextTokens(text);
  if (tokens.length === 0) return [];
  const first = blockWords[0];
  const last = blockWords[blockWords.length - 1];
  const spanStart = options.spanBounds?.start ?? (isFiniteNumber(first?.start) ? first.start : 0);
  const spanEnd = options.spanBounds?.end ?? (isFiniteNumber(last?.end) ? last.end : spanStart + MISSING_END_SEC);
  const base: EditorWord[] =
    blockWords.length > 0
      ? blockWords.slice()
      : [toEditorWord({ word: "", start: spanStart, end: Math.max(spanStart + MIN_BASE_SEC, spanEnd), speaker: options.speakerOverride })];
  const unchanged = blockWords.length > 0 && sameTokens(tokens, splitTextTokens(joinWords(blockWords)));
  const peaks = options.peaks;
  const timeRun = (run: readonly string[], start: number, end: number) =>
    (peaks ? distributeTokenTimings(run, start, end, peaks) : spansByLength(run, start, end)).map((t) => ({ start: roundToMillisecond(t.start), end: roundToMillisecond(t.end) }));
  let words = unchanged ? base : retokenizeKeepingTimes(base as unknown as Loose[], tokens, { start: spanStart, end: spanEnd }, timeRun).map((w) => toEditorWord(w));
  if (options.speakerOverride !== undefined) words = words.map((w) => ({ ...w, speaker: options.speakerOverride }));
  return words;
}

/**
 * The list with a block's visible words replaced by new ones. The visible run is normally
 * contiguous; with a channel filter hidden words can sit between visible ones, and they stay in
 * the list in their places rather than being overwritten.
 */
export function replaceVisibleRun(all: readonly EditorWord[], visible: readonly EditorWord[], next: readonly EditorWord[]): EditorWord[] | undefined {
  const indices = visible.map((w) => globalIndexOf(all, w));
  if (indices.some((i) => i === undefined)) return undefined;
  const at = indices as number[];
  const first = at[0];
  const contiguous = at.every((i, k) => i === first + k);
  if (contiguous) return [...all.slice(0, first), ...next, ...all.slice(first + visible.length)];
  if (next.length === visible.length) {
    const out = all.slice();
    at.forEach((i, k) => (out[i] = next[k]));
    return out;
  }
  const drop = new Set(at);
  const out: EditorWord[] = [];
  all.forEach((w, i) => {
    if (i === first) out.push(...next);
    if (!drop.has(i)) out.push(w);
  });
  return out;
}

const withBreakSign = (speaker: string | undefined) => `${cleanSpeaker(speaker)}${BREAK_SIGN}`;

export interface SpeakerHandoff {
  nextWords: EditorWord[];
  handoffBlockIndex: number;
  newSegmentBlockIndex: number;
  handoffStartWordIndex: number;
  suggestedSpeaker: string;
  handoffWordStartSec: number;
  handoffWordLabel: string;
}

export interface HandoffInput {
  allWords: readonly EditorWord[];
  blockVisibleWords: readonly EditorWord[];
  blockIndex: number;
  bodyText: string;
  caretCharOffset: number;
  previousSpeakerLabel: string;
}

/** The words from the caret on go to the previous speaker; the word before the caret ends its paragraph. @public */
export function speakerHandoffAtCaret(input: HandoffInput): SpeakerHandoff | undefined {
  const { allWords, blockVisibleWords: old, blockIndex, bodyText } = input;
  const tokens = splitTextTokens(bodyText);
  if (tokens.length === 0) return undefined;
  const position = caretToWordPosition(bodyText, input.caretCharOffset, tokens.length);
  if (!position) return undefined;
  const cut = position.offsetInWord > 0;
  const newTokens = cut ? splitTokenAt(tokens, position.wordIndex, position.offsetInWord) : tokens;
  const f = cut ? position.wordIndex + 1 : position.wordIndex;
  // a caret inside the last word still leaves that word's second half after it
  if (f >= newTokens.length) return undefined;
  const suggestedSpeaker = cleanSpeaker(input.previousSpeakerLabel) || "Other";
  const oldAt = (p: number) => old[Math.min(p, old.length - 1)];
  const blockWords = retokenize(old, newTokens).map((w, p) => {
    const source = oldAt(p);
    const speaker = p < f ? source?.speaker : suggestedSpeaker;
    return toEditorWord({ ...w, speaker, confidence: source?.confidence, channel: source?.channel });
  });
  if (f > 0) blockWords[f - 1] = { ...blockWords[f - 1], speaker: withBreakSign(oldAt(f - 1)?.speaker) };
  const nextWords = replaceVisibleRun(allWords, old, blockWords);
  if (!nextWords) return undefined;
  const h = f;
  const handoffWord = old[h] ?? old[0];
  return {
    nextWords,
    handoffBlockIndex: blockIndex,
    handoffStartWordIndex: h,
    newSegmentBlockIndex: h <= 0 ? blockIndex : blockIndex + 1,
    suggestedSpeaker,
    handoffWordStartSec: handoffWord?.start ?? 0,
    handoffWordLabel: cleanSpeaker(handoffWord?.word) || "word",
  };
}

/** The handoff placed at the start of one token of the block's text. @public */
export function speakerHandoffAtToken(input: Omit<HandoffInput, "caretCharOffset"> & { tokenIndexInBlock: number }): SpeakerHandoff | undefined {
  const caret = tokenStartOffset(input.bodyText, input.tokenIndexInBlock);
  return caret === undefined ? undefined : speakerHandoffAtCaret({ ...input, caretCharOffset: caret });
}

/** The speaker of the paragraph that ends last at or before the block's start, or "Other". @public */
export function previousSpeakerLabel(paragraphs: readonly SpeakerParagraph[], rowStart: number): string {
  let found: SpeakerParagraph | undefined;
  for (const p of paragraphs) if (p.end <= rowStart + 0.001 && (!found || p.end >= found.end)) found = p;
  return cleanSpeaker(found?.speaker) || "Other";
}

/** @public */
export function handoffDescription(handoff: Pick<SpeakerHandoff, "handoffWordLabel" | "suggestedSpeaker">): string {
  return `Speaker handoff at "${handoff.handoffWordLabel}" → ${handoff.suggestedSpeaker} (confirm)`;
}

export interface MoveSelectionInput {
  allWords: readonly EditorWord[];
  sourceBlockIndex: number;
  editorBlocks: readonly EditorBlock[];
  startTokenInBlock: number;
  endTokenInBlock: number;
  charRangeInBlock?: { start: number; end: number } | null;
  direction: "up" | "down";
}

/** The selected token range, with the tokens the character range cuts split at its ends. */
function selectTokens(text: string, input: MoveSelectionInput): { tokens: string[]; from: number; to: number; cut: boolean } | undefined {
  const tokens = splitTextTokens(text);
  const range = input.charRangeInBlock;
  if (!range || range.end <= range.start) {
    const clamp = (n: number) => Math.min(tokens.length - 1, Math.max(0, n));
    const from = clamp(input.startTokenInBlock);
    return { tokens, from, to: Math.max(from, clamp(input.endTokenInBlock)), cut: false };
  }
  const spans = tokenSpans(text);
  let a = spans.findIndex((s) => s.end > range.start);
  let b = spans.length - 1;
  while (b >= 0 && spans[b].start >= range.end) b -= 1;
  if (a < 0 || b < a) return undefined;
  let out = tokens;
  let cut = false;
  if (spans[b].start < range.end && range.end < spans[b].end) {
    out = splitTokenAt(out, b, range.end - spans[b].start);
    cut = true;
  }
  if (spans[a].start < range.start && range.start < spans[a].end) {
    out = splitTokenAt(out, a, range.start - spans[a].start);
    cut = true;
    a += 1;
    b += 1;
  }
  return { tokens: out, from: a, to: b, cut };
}

/** The selected words handed to the speaker of the block above or below. @public */
export function moveSelectionToAdjacentSpeaker(input: MoveSelectionInput): EditorWord[] | undefined {
  const { allWords, editorBlocks, sourceBlockIndex, direction } = input;
  const source = editorBlocks[sourceBlockIndex];
  const target = editorBlocks[direction === "up" ? sourceBlockIndex - 1 : sourceBlockIndex + 1];
  if (!source || !target || source.visibleWords.length === 0) return undefined;
  const old = source.visibleWords;
  if (globalIndexOf(allWords, old[0]) === undefined) return undefined;
  const selection = selectTokens(joinWords(old), input);
  if (!selection) return undefined;
  const { tokens, from, to, cut } = selection;
  const S = cleanSpeaker(target.visibleWords[0]?.speaker) || "Other";
  const selected = (p: number) => p >= from && p <= to;
  const oldAt = (p: number) => old[Math.min(p, old.length - 1)];
  let next: EditorWord[];
  if (!cut && tokens.length === old.length) {
    next = old.map((w, p) => (selected(p) ? { ...w, speaker: S } : { ...w }));
  } else {
    next = retokenize(old, tokens).map((w, p) => {
      const prior = oldAt(p);
      return toEditorWord({ ...w, speaker: selected(p) ? S : prior.speaker, confidence: prior.confidence, channel: prior.channel });
    });
  }
  if (direction === "up" && from > 0) next[from - 1] = { ...next[from - 1], speaker: withBreakSign(next[from - 1].speaker) };
  if (direction === "down" && to < next.length - 1) next[to] = { ...next[to], speaker: withBreakSign(next[to].speaker) };
  const wholeBlock = from === 0 && to === next.length - 1;
  if (wholeBlock && old.slice(from, to + 1).every((w) => cleanSpeaker(w.speaker) === S) && cleanSpeaker(old[0].speaker) === S) return undefined;
  const unchanged =
    next.length === old.length && next.every((w, i) => w.word === old[i].word && w.start === old[i].start && w.end === old[i].end && w.speaker === old[i].speaker);
  if (unchanged) return undefined;
  return replaceVisibleRun(allWords, old, next);
}

/** The name of a neighbouring block as a move names it: its first word's speaker, else its own, else "SPEAKER". */
export function adjacentSpeakerLabel(target: Pick<EditorBlock, "speaker" | "visibleWords">): string {
  return cleanSpeaker(target.visibleWords[0]?.speaker) || cleanSpeaker(target.speaker) || "SPEAKER";
}

/** "Moved n word(s) to <label>", the label naming the target block. @public */
export function moveDescription(count: number, target: Pick<EditorBlock, "speaker" | "visibleWords">): string {
  return `Moved ${count} ${count === 1 ? "word" : "words"} to ${adjacentSpeakerLabel(target)}`;
}
