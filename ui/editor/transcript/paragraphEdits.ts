// The paragraph toolbar's split and merge by time: both change the paragraph list, not the words;
// the page turns the new list back into speakers on the words.
import type { SpeakerParagraph } from "../document/paragraphs";
import { joinWords } from "../document/words";

/** No split this close to a paragraph's start or end. */
const SPLIT_GUARD_SEC = 0.1;

/** A paragraph as the split and merge hand it to the page. */
export interface ParagraphRecord {
  speaker: string;
  start: number;
  end: number;
  text: string;
}

type Paragraph = Pick<SpeakerParagraph, "speaker" | "start" | "end"> & { words: readonly { word: string; start: number }[]; text?: string };

const record = (p: Paragraph): ParagraphRecord => ({
  speaker: p.speaker,
  start: p.start,
  end: p.end,
  text: p.words.length > 0 ? joinWords(p.words) : (p.text ?? ""),
});

/** The list split at t inside the paragraph holding it; nothing outside a paragraph or within the guard of its edges. */
export function splitParagraphsAt(paragraphs: readonly Paragraph[], t: number): ParagraphRecord[] | undefined {
  const at = paragraphs.findIndex((p) => p.start < t && t < p.end);
  if (at < 0) return undefined;
  const p = paragraphs[at];
  if (t - p.start < SPLIT_GUARD_SEC || p.end - t < SPLIT_GUARD_SEC) return undefined;
  const before = { speaker: p.speaker, start: p.start, end: t, words: p.words.filter((w) => w.start < t) };
  const after = { speaker: p.speaker, start: t, end: p.end, words: p.words.filter((w) => w.start >= t) };
  return [...paragraphs.slice(0, at).map(record), record(before), record(after), ...paragraphs.slice(at + 1).map(record)];
}

/** The paragraph starting at `start` merged with the next; nothing for the last one or a different next speaker. */
export function mergeParagraphWithNext(paragraphs: readonly Paragraph[], start: number): ParagraphRecord[] | undefined {
  const at = paragraphs.findIndex((p) => p.start === start);
  if (at < 0 || at >= paragraphs.length - 1) return undefined;
  const p = paragraphs[at];
  const next = paragraphs[at + 1];
  if (next.speaker !== p.speaker) return undefined;
  const merged = { speaker: p.speaker, start: p.start, end: next.end, words: [...p.words, ...next.words] };
  return [...paragraphs.slice(0, at).map(record), record(merged), ...paragraphs.slice(at + 2).map(record)];
}
