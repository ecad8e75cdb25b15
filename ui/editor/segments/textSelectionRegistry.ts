// The transcript-wide text selection: the view publishes a reader, the page's actions read it.
import type { EditorBlock } from "../document/paragraphs";
import { wordRangeTimeSpan } from "../../alignment/retokenize";
import type { TimeRange } from "../audio/audioSync";
import { globalIndexOf, joinWords } from "../document/words";
import { overlappingWordSpan } from "../selection/rangeEdits";
import type { BlockTextSelection } from "./SegmentNavigation";

export interface TranscriptTextSelection {
  globalStartIndex: number;
  globalEndIndex: number;
  timeRange: TimeRange;
  text: string;
  source: "lexical" | "time";
}

export type TextSelectionReader = () => TranscriptTextSelection | undefined;

let reader: TextSelectionReader | undefined;
let publishedBlocks: readonly EditorBlock[] = [];
const listeners = new Set<() => void>();

export function notifyTextSelectionChanged(): void {
  for (const listener of [...listeners]) listener();
}

export function publishTextSelectionReader(next: TextSelectionReader, blocks: readonly EditorBlock[]): void {
  reader = next;
  publishedBlocks = blocks;
  notifyTextSelectionChanged();
}

/** Clears the reader only while it is still `which`, when given. */
export function clearTextSelectionReader(which?: TextSelectionReader): void {
  if (which && reader !== which) return;
  reader = undefined;
  publishedBlocks = [];
  notifyTextSelectionChanged();
}

/** @public */
export function readTranscriptTextSelection(): TranscriptTextSelection | undefined {
  return reader?.();
}

/** @public */
export function textSelectionBlocks(): readonly EditorBlock[] {
  return publishedBlocks;
}

/** @public */
export function subscribeTextSelection(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The document selection over the word elements inside `container`, as a transcript selection. */
export function selectionToWords(container: Element, words: readonly { word: string; start: number; end: number }[]): TranscriptTextSelection | undefined {
  const selection = globalThis.getSelection?.();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0 || !selection.anchorNode || !container.contains(selection.anchorNode)) return undefined;
  const range = selection.getRangeAt(0);
  let lo = Infinity;
  let hi = -Infinity;
  for (const el of container.querySelectorAll("[data-proofreader-global-word-idx]")) {
    if (!range.intersectsNode(el)) continue;
    const g = Number(el.getAttribute("data-proofreader-global-word-idx"));
    if (!Number.isInteger(g) || g < 0 || g >= words.length) continue;
    lo = Math.min(lo, g);
    hi = Math.max(hi, g);
  }
  if (!Number.isFinite(lo)) return undefined;
  const timeRange = wordRangeTimeSpan(words, lo, hi);
  if (!timeRange || !(timeRange.end > timeRange.start)) return undefined;
  return { globalStartIndex: lo, globalEndIndex: hi, timeRange, text: joinWords(words.slice(lo, hi + 1)), source: "lexical" };
}

type TimedWord = { word: string; start: number; end: number };

/** A segment editor's token selection as a transcript selection; nothing when the block or the span is missing. */
export function blockSelectionToWords(
  words: readonly TimedWord[],
  blocks: readonly Pick<EditorBlock, "visibleWords">[],
  selection: BlockTextSelection | undefined,
): TranscriptTextSelection | undefined {
  const block = selection ? blocks[selection.blockIndex] : undefined;
  if (!selection || !block) return undefined;
  const first = globalIndexOf(words as TimedWord[], block.visibleWords[0] as TimedWord | undefined) ?? 0;
  const picked = block.visibleWords.slice(selection.startTokenInBlock, selection.endTokenInBlock + 1);
  if (picked.length === 0) return undefined;
  const timeRange = wordRangeTimeSpan(picked, 0, picked.length - 1);
  if (!timeRange) return undefined;
  return {
    globalStartIndex: first + selection.startTokenInBlock,
    globalEndIndex: first + selection.endTokenInBlock,
    timeRange,
    text: joinWords(picked),
    source: "lexical",
  };
}

/** The words overlapping a time selection of positive length, with the selection as their range. */
export function timeSelectionToWords(words: readonly TimedWord[], range: TimeRange | null | undefined): TranscriptTextSelection | undefined {
  if (!range || !(range.end > range.start)) return undefined;
  const span = overlappingWordSpan(words, range);
  if (!span) return undefined;
  const { first: lo, last: hi } = span;
  return { globalStartIndex: lo, globalEndIndex: hi, timeRange: { start: range.start, end: range.end }, text: joinWords(words.slice(lo, hi + 1)), source: "time" };
}
