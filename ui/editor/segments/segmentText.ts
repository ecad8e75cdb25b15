// A segment's text turned back into its words, timed over the block and spoken by the block's
// speaker. A paragraph-break sign on the block's last word stays on the last word, so an edit
// never joins the block to the next one of the same speaker.
import type { PeaksLike } from "../../alignment/types";
import { retimeEditedText } from "../document/editOperations";
import { BREAK_SIGN, type EditorWord, hasBreakSign, joinWords } from "../document/words";

export function retimeSegmentText(
  text: string,
  words: readonly EditorWord[],
  options: { speaker: string; peaks?: PeaksLike | null },
): EditorWord[] {
  const next = retimeEditedText(text, words, { speakerOverride: options.speaker, peaks: options.peaks });
  const last = next.length - 1;
  if (last >= 0 && hasBreakSign(words[words.length - 1]?.speaker) && !hasBreakSign(next[last].speaker)) {
    next[last] = { ...next[last], speaker: `${next[last].speaker ?? ""}${BREAK_SIGN}` };
  }
  return next;
}

/** Same words for the segment's purposes: the same count and the same joined text. */
export function sameSegmentText(a: readonly { word: string }[], b: readonly { word: string }[]): boolean {
  return a.length === b.length && joinWords(a) === joinWords(b);
}
