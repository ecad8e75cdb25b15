// Edits that change many words at once, over an index selection or a time range: formatted text
// retimed over the selection's span, Australian spelling, confirmation and proof removal, a speaker
// for a time range, and the split at a suggested speaker boundary. Pure: the page's actions commit them.
import { applyAustralianSpellingToWords, type TokenOrigin } from "../../../pipeline/ts";
import { sliceWordRange, wordRangeTimeSpan, wordsFromTextLines } from "../../alignment/retokenize";
import { sanitizeWordTimings } from "../../alignment/timing";
import type { PeaksLike } from "../../alignment/types";
import type { TimeRange } from "../audio/audioSync";
import { formatClockMs } from "../document/formatters";
import { withSignBreak } from "../document/paragraphBreaks";
import { speakerLabelText } from "../document/speakerLabels";
import { renamedWord } from "../document/speakerRename";
import type { TranscriptTextSelection } from "../segments/textSelectionRegistry";
import { type EditorWord, isFiniteNumber, joinWords, toEditorWord } from "../document/words";

const SPLIT_TOLERANCE_SEC = 0.02;

const at = (n: unknown) => (isFiniteNumber(n) ? n : 0);

/** A word lies in the range when it ends after its start and starts before its end; a missing end counts as the start. */
export function overlapsRange(word: { start: number; end?: number }, range: TimeRange): boolean {
  const start = at(word.start);
  const end = isFiniteNumber(word.end) ? word.end : start;
  return end > range.start && start < range.end;
}

/** The indices of the first and the last word overlapping the range, or null when none does. */
export function overlappingWordSpan(words: readonly { start: number; end?: number }[], range: TimeRange): { first: number; last: number } | null {
  let first = -1;
  let last = -1;
  words.forEach((w, i) => {
    if (!overlapsRange(w, range)) return;
    if (first < 0) first = i;
    last = i;
  });
  return first < 0 ? null : { first, last };
}

/** The selection of every word overlapping the range, from the first to the last of them. */
export function selectionFromTimeRange(words: readonly EditorWord[], range: TimeRange): TranscriptTextSelection | undefined {
  const span = overlappingWordSpan(words, range);
  if (!span) return undefined;
  const { first, last } = span;
  const timeRange = wordRangeTimeSpan(words, first, last) ?? range;
  return { globalStartIndex: first, globalEndIndex: last, timeRange, text: joinWords(words.slice(first, last + 1)), source: "time" };
}

export interface ResolvedSelection {
  startIndex: number;
  endIndex: number;
  selected: EditorWord[];
  text: string;
  range: TimeRange;
}

/** The selected words (indices clamped and ordered) and their text: the selection's own, else the words'. */
export function resolveIndexSelection(words: readonly EditorWord[], selection: TranscriptTextSelection): ResolvedSelection | undefined {
  // a time-only selection over no word carries an end index below its start
  if (selection.source === "time" && selection.globalEndIndex < selection.globalStartIndex) return undefined;
  const slice = sliceWordRange(words, selection.globalStartIndex, selection.globalEndIndex);
  if (slice.words.length === 0) return undefined;
  const text = (selection.text || joinWords(slice.words)).trim();
  if (!text) return undefined;
  return { startIndex: slice.startIndex, endIndex: slice.endIndex, selected: slice.words, text, range: selection.timeRange };
}

/** The list with the selected slice replaced, every timing normalised against the duration when known. */
function replaceSlice(words: readonly EditorWord[], sel: ResolvedSelection, replacement: readonly EditorWord[], durationSec?: number): EditorWord[] {
  const next = [...words.slice(0, sel.startIndex), ...replacement, ...words.slice(sel.endIndex + 1)];
  return sanitizeWordTimings(next, durationSec !== undefined && durationSec > 0 ? durationSec : undefined);
}

/** Where the selection's words begin and end: the first word's start and the last word's end, else the range. */
export function selectionSpan(sel: ResolvedSelection): TimeRange {
  const first = sel.selected[0];
  const last = sel.selected[sel.selected.length - 1];
  return { start: isFiniteNumber(first?.start) ? first.start : sel.range.start, end: isFiniteNumber(last?.end) ? last.end : sel.range.end };
}

export interface FormattedTextOptions {
  tokenOrigin: TokenOrigin;
  peaks?: PeaksLike | null;
  durationSec?: number;
}

/** The formatted lines as words over the selection's span, modelled on its first word, in place of the selection. */
export function replaceSelectionWithText(words: readonly EditorWord[], sel: ResolvedSelection, text: string, options: FormattedTextOptions): EditorWord[] {
  const span = selectionSpan(sel);
  const first = sel.selected[0];
  const base = { word: first.word, start: first.start, end: first.end, speaker: first.speaker, channel: first.channel, confidence: first.confidence, tokenOrigin: first.tokenOrigin };
  const timed = wordsFromTextLines(text, span.start, span.end, base, { tokenOrigin: options.tokenOrigin, peaks: options.peaks });
  return replaceSlice(words, sel, timed.map((w) => toEditorWord(w as unknown as Record<string, unknown>)), options.durationSec);
}

/** The selected words with their Australian spelling (changed words marked corrected), put back in place. */
export function applyAustralianSpellingToSelection(words: readonly EditorWord[], sel: ResolvedSelection, durationSec?: number): EditorWord[] {
  return replaceSlice(words, sel, applyAustralianSpellingToWords(sel.selected), durationSec);
}

/** Every word in the range confirmed by hand at one time; undefined when the range holds no word. */
export function confirmWordsInRange(words: readonly EditorWord[], range: TimeRange, confirmedAt: string): EditorWord[] | undefined {
  if (!(range.end > range.start) || words.length === 0) return undefined;
  let hit = false;
  const next = words.map((w) => {
    if (!overlapsRange(w, range)) return w;
    hit = true;
    return { ...w, confirmed: true, confirmedAt, confirmedAs: "manual" as const };
  });
  return hit ? next : undefined;
}

/** The confirmed words in the range lose their confirmation; undefined when none was confirmed. */
export function removeProofInRange(words: readonly EditorWord[], range: TimeRange): EditorWord[] | undefined {
  if (!(range.end > range.start)) return undefined;
  let hit = false;
  const next = words.map((w) => {
    if (!w.confirmed || !overlapsRange(w, range)) return w;
    hit = true;
    const { confirmedAt: _at, confirmedAs: _as, ...rest } = w;
    return { ...rest, confirmed: false };
  });
  return hit ? next : undefined;
}

/** The words of the range take the (trimmed) name; undefined for a blank name or an empty range. */
export function renameSpeakerInRange(words: readonly EditorWord[], range: TimeRange, name: string): { words: EditorWord[]; description: string } | undefined {
  const label = name.trim();
  if (!label) return undefined;
  let hit = false;
  const next = words.map((w) => {
    if (!overlapsRange(w, range)) return w;
    hit = true;
    return renamedWord(w, label);
  });
  if (!hit) return undefined;
  return { words: next, description: `Renamed speaker to ${label} (${formatClockMs(range.start)}–${formatClockMs(range.end)})` };
}

/**
 * A paragraph break before the first word starting at the suggestion (20 ms early counts), when it
 * splits one speaker's paragraph; undefined when nothing is to split.
 */
export function splitAtSuggestedBoundary(words: readonly EditorWord[], t: number): EditorWord[] | undefined {
  if (words.length === 0) return undefined;
  let index = words.findIndex((w) => at(w.start) >= t - SPLIT_TOLERANCE_SEC);
  if (index < 0) index = words.length - 1;
  if (index === 0) return undefined;
  if (speakerLabelText(words[index - 1].speaker) !== speakerLabelText(words[index].speaker)) return undefined;
  return withSignBreak(words, index - 1, true);
}
