// What a click on a transcript word does to playback. Pure: the wrapper applies the outcome.
import { playbackPreludeStart, type TimeRange } from "../audio/audioSync";

export type WordClickOutcome =
  | { kind: "extend"; selection: TimeRange; anchor: TimeRange }
  | { kind: "seek"; time: number; origin: string; anchor: TimeRange };

/**
 * With Shift the selection grows over the word, from the current selection, else from the last
 * anchor, else the word alone (the first Shift-click becomes the anchor); without Shift playback
 * seeks just before the word, which becomes the anchor.
 */
export function wordClickOutcome(input: {
  shiftKey: boolean;
  word: TimeRange & { text: string };
  selection: TimeRange | null;
  anchor: TimeRange | null;
}): WordClickOutcome {
  const { word } = input;
  const span = { start: word.start, end: Math.max(word.start, word.end) };
  if (input.shiftKey) {
    const from = input.selection ?? input.anchor ?? span;
    return { kind: "extend", selection: { start: Math.min(from.start, span.start), end: Math.max(from.end, span.end) }, anchor: input.anchor ?? span };
  }
  return { kind: "seek", time: playbackPreludeStart(word.start), origin: word.text ? "text-block-anchor" : "text", anchor: span };
}
