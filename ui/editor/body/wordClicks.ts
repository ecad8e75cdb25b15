// What a click on a transcript word does to playback. Pure: the wrapper applies the outcome.
import { playbackPreludeStart, type TimeRange } from "../audio/audioSync";

export type WordClickOutcome =
  | { kind: "extend"; selection: TimeRange; anchor: TimeRange }
  | { kind: "seek"; time: number; origin: string; anchor: TimeRange };

/**
 * With Shift the selection grows over the word, from the current selection, else from the last
 * anchor, else the word alone (the first Shift-click becomes the anchor); without Shift playback
 * seeks to the word's start, so the word under the playhead is the clicked one (a click on a gap
 * between words just before it), and the word becomes the anchor (playing from it starts just
 * before it).
 */
export function wordClickOutcome(input: {
  shiftKey: boolean;
  word: TimeRange & { text: string };
  /** A gap between words was clicked, not a word. */
  gap?: boolean;
  selection: TimeRange | null;
  anchor: TimeRange | null;
}): WordClickOutcome {
  const { word } = input;
  const span = { start: word.start, end: Math.max(word.start, word.end) };
  if (input.shiftKey) {
    const from = input.selection ?? input.anchor ?? span;
    return { kind: "extend", selection: { start: Math.min(from.start, span.start), end: Math.max(from.end, span.end) }, anchor: input.anchor ?? span };
  }
  return { kind: "seek", time: input.gap ? playbackPreludeStart(word.start) : word.start, origin: word.text ? "text-block-anchor" : "text", anchor: span };
}
