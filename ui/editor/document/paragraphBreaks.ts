// Where paragraphs break, and the one place that reads and writes the paragraph-break sign.
//
// The sign sits on the last word before a break: inside one speaker's run of words a paragraph
// ends after every word whose speaker carries it, and on the last word of a run it keeps that
// paragraph apart from a following one shown under the same label.
//
// Transcripts saved by earlier versions carry it on every word of the later paragraph instead.
// Such a paragraph shows as a run that ends in two or more signed words after an unsigned one;
// it reads as one paragraph that begins where the signs begin. A run ending in a single signed
// word reads by the current rule (the sign there only closes the run), so a one-word later
// paragraph of the old placement joins the paragraph before it, as it did when it was saved.
import type { EditorBlock } from "./paragraphs";
import { cleanSpeaker } from "./speakerLabels";
import { BREAK_SIGN, type EditorWord, globalIndexOf, hasBreakSign, stripBreakSigns } from "./words";

type SpeakerOnly = Pick<EditorWord, "speaker">;

/** The first index after the run of one clean speaker that starts at `from`. */
function runEnd(words: readonly SpeakerOnly[], from: number): number {
  const speaker = cleanSpeaker(words[from].speaker);
  let end = from + 1;
  while (end < words.length && cleanSpeaker(words[end].speaker) === speaker) end += 1;
  return end;
}

/** Breaks inside the run [from, end) as the sign says; the run's last entry is its closing sign. */
function readRun(words: readonly SpeakerOnly[], from: number, end: number, out: boolean[]): void {
  let tail = end;
  while (tail > from && hasBreakSign(words[tail - 1].speaker)) tail -= 1;
  const storedAtStart = tail > from && end - tail >= 2;
  for (let i = from; i < end - 1; i += 1) out[i] = hasBreakSign(words[i].speaker) && !(storedAtStart && i >= tail);
  if (storedAtStart) out[tail - 1] = true;
  out[end - 1] = hasBreakSign(words[end - 1].speaker);
}

/**
 * For each word, whether the sign ends its paragraph. Between words of different speakers a
 * paragraph ends anyway; there the sign only keeps two paragraphs of one label from joining.
 */
export function signBreaks(words: readonly SpeakerOnly[]): boolean[] {
  const out = new Array<boolean>(words.length).fill(false);
  for (let from = 0; from < words.length; ) {
    const end = runEnd(words, from);
    readRun(words, from, end, out);
    from = end;
  }
  return out;
}

const signed = (speaker: string | undefined, on: boolean): string | undefined => {
  if (speaker === undefined && !on) return undefined;
  const bare = stripBreakSigns(speaker ?? "");
  return on ? `${bare}${BREAK_SIGN}` : bare;
};

/**
 * The list with the sign break after word `index` set or cleared, written in the current
 * placement over the whole run of that speaker (a run stored the old way is rewritten, so its
 * paragraphs stay as they read). Speakers keep their text; only signs move. Undefined when
 * nothing changes.
 */
export function withSignBreak<W extends SpeakerOnly>(words: readonly W[], index: number, on: boolean): W[] | undefined {
  if (index < 0 || index >= words.length) return undefined;
  let from = index;
  const speaker = cleanSpeaker(words[index].speaker);
  while (from > 0 && cleanSpeaker(words[from - 1].speaker) === speaker) from -= 1;
  const end = runEnd(words, from);
  const breaks: boolean[] = [];
  readRun(words, from, end, breaks);
  if (breaks[index] === on) return undefined;
  breaks[index] = on;
  // a closing sign after a one-word last paragraph would read as the old placement: the run's end
  // is a paragraph end anyway, so that sign goes
  const someOpen = breaks.slice(from, end).some((b) => !b);
  if (someOpen && end - from >= 3 && breaks[end - 1] && breaks[end - 2]) {
    if (index === end - 1) return undefined;
    breaks[end - 1] = false;
  }
  const out = words.slice();
  for (let i = from; i < end; i += 1) {
    const next = signed(words[i].speaker, breaks[i]);
    if (next !== words[i].speaker) out[i] = { ...words[i], speaker: next };
  }
  return out;
}

/** Every run written in the current placement: what a list read with either placement becomes. */
export function withCurrentPlacement<W extends SpeakerOnly>(words: W[]): W[] {
  const breaks = signBreaks(words);
  let out: W[] | undefined;
  words.forEach((w, i) => {
    if (hasBreakSign(w.speaker) === breaks[i]) return;
    out ??= words.slice();
    out[i] = { ...w, speaker: signed(w.speaker, breaks[i]) };
  });
  return out ?? words;
}

/** No split this close to a block's first word start or last word end. */
const SPLIT_GUARD_SEC = 0.1;

/**
 * The block cut in two before its first visible word starting at or after t: a sign on the word
 * before it. Undefined outside the block, within the guard of its edges, or when nothing follows.
 */
export function splitBlockAt(words: readonly EditorWord[], block: EditorBlock | undefined, t: number): EditorWord[] | undefined {
  if (!block || !(t - block.rowStart >= SPLIT_GUARD_SEC && block.rowEnd - t >= SPLIT_GUARD_SEC)) return undefined;
  const k = block.visibleWords.findIndex((w) => w.start >= t);
  if (k <= 0) return undefined;
  const at = globalIndexOf(words, block.visibleWords[k]);
  return at ? withSignBreak(words, at - 1, true) : undefined;
}

/** The block joined with the next one of the same label: the signs between them go. Undefined when it does not apply. */
export function mergeBlockWithNext(words: readonly EditorWord[], blocks: readonly EditorBlock[], index: number): EditorWord[] | undefined {
  const block = blocks[index];
  const next = blocks[index + 1];
  if (!block || !next || block.speaker !== next.speaker) return undefined;
  const last = globalIndexOf(words, block.visibleWords[block.visibleWords.length - 1]);
  const first = globalIndexOf(words, next.visibleWords[0]);
  if (last === undefined || first === undefined || first <= last) return undefined;
  const breaks = signBreaks(words);
  let out: EditorWord[] | undefined;
  for (let i = last; i < first; i += 1) if (breaks[i]) out = withSignBreak(out ?? words, i, false) ?? out;
  return out;
}
