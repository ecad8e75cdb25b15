// The transcript context menu's decisions without React: when a right-click or a view's time-range
// request opens it, where it sits, its header, the words it acts on and the inspector's payload.
import { sliceWordRange } from "../../alignment/retokenize";
import type { TimeRange } from "../audio/audioSync";
import { formatMinSec } from "../document/formatters";
import { overlappingWordSpan } from "../selection/rangeEdits";
import type { TranscriptTextSelection } from "../segments/textSelectionRegistry";

export interface MenuWord {
  word: string;
  start: number;
  end: number;
}

interface PageWord {
  word?: string;
  start: number;
  end?: number;
}

const hasSpan = (range: TimeRange | null | undefined): range is TimeRange =>
  !!range && Number.isFinite(range.start) && Number.isFinite(range.end) && range.end > range.start;

/**
 * A right-click: the menu opens over a selection with a time span, and the browser's own menu
 * is kept unless the document's (non-collapsed) text selection lies in the plain transcript.
 */
export function rightClickDecision(selection: TranscriptTextSelection | undefined, textSelectedInPlainTranscript: boolean): { open: boolean; suppressBrowserMenu: boolean } {
  const open = hasSpan(selection?.timeRange);
  return { open, suppressBrowserMenu: open || textSelectedInPlainTranscript };
}

/**
 * A view's time-range request: the current text selection when there is one, else the range as a
 * time selection over the words it overlaps; nothing for an empty range.
 */
export function timeRangeMenuSelection(range: TimeRange, current: TranscriptTextSelection | undefined, words: readonly PageWord[]): TranscriptTextSelection | null {
  if (!hasSpan(range)) return null;
  if (current && hasSpan(current.timeRange)) return current;
  return timeOnlySelection(range, words);
}

/**
 * A selection made of a time range alone covers the words overlapping it (end after the range
 * start, start before its end). Without any, its indices run backwards so that no word is taken.
 */
function timeOnlySelection(range: TimeRange, words: readonly PageWord[]): TranscriptTextSelection {
  const span = overlappingWordSpan(words, range);
  return { globalStartIndex: span?.first ?? 0, globalEndIndex: span?.last ?? -1, timeRange: { start: range.start, end: range.end }, text: "", source: "time" };
}

/** The words the menu's selection names, reduced to text and times; none for an empty time selection. */
export function selectedMenuWords(words: readonly PageWord[], selection: TranscriptTextSelection): MenuWord[] {
  if (selection.globalEndIndex < selection.globalStartIndex && selection.source === "time") return [];
  return sliceWordRange(words, selection.globalStartIndex, selection.globalEndIndex).words.map((w) => ({
    word: w.word ?? "",
    start: w.start,
    end: w.end ?? w.start,
  }));
}

export function inspectorPayload(source: "contextMenu" | "floating", selection: TranscriptTextSelection, words: readonly MenuWord[]) {
  return { source, timeRangeSec: { start: selection.timeRange.start, end: selection.timeRange.end }, wordCount: words.length, words };
}

export const MENU_MIN_WIDTH_PX = 220;
export const MENU_MAX_WIDTH_PX = 280;
const EDGE_PX = 8;
const RIGHT_ROOM_PX = 268;

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

export function menuPosition(clientX: number, clientY: number, view: { width: number; height: number }): { left: number; top: number } {
  return { left: clamp(clientX, EDGE_PX, view.width - RIGHT_ROOM_PX), top: clamp(clientY + 4, EDGE_PX, view.height - EDGE_PX) };
}

export function menuHeader(selection: TranscriptTextSelection): string {
  const range = `${formatMinSec(selection.timeRange.start)} – ${formatMinSec(selection.timeRange.end)}`;
  return selection.source === "lexical" ? `${range} · text` : range;
}

export const channelOptionLabel = (option: { index: number; label: string }) => `Retranscribe · ${option.label.trim() || `Channel ${option.index + 1}`}`;
