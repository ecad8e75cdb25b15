// A crash takes at most the moment before an edit reaches the journal: each word list that waits
// for its save is journalled at once, as its difference from the stored list (the words between
// an unchanged head and an unchanged tail), with the digest of the stored text it applies to. The
// next open of the transcript finds the entry and, while the stored words are still the ones it
// was made against, applies it; a save that stores the list clears it.
import { getSetting, rememberedTextDigest, saveSetting } from "../../client";
import { type EditorWord, toEditorWord } from "./words";

export interface WordsJournalEntry {
  /** Digest of the stored words' text the entry applies to. */
  base: string;
  /** Words kept from the head and from the tail of the stored list. */
  head: number;
  tail: number;
  /** The words between them. */
  words: EditorWord[];
}

const journalKey = (transcriptId: string) => `editor.unsavedWords.${transcriptId}`;
/** The stored words' text digest, remembered under one name for the journal. */
export const storedWordsDigest = (rawJson: string) => rememberedTextDigest("journal.rawJson", rawJson);

function sameWord(a: EditorWord, b: EditorWord): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof EditorWord)[];
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

/** The entry that turns `stored` (whose text has digest `base`) into `next`. */
export function journalEntry(base: string, stored: readonly EditorWord[], next: readonly EditorWord[]): WordsJournalEntry {
  let head = 0;
  while (head < stored.length && head < next.length && sameWord(stored[head], next[head])) head += 1;
  let tail = 0;
  while (tail < stored.length - head && tail < next.length - head && sameWord(stored[stored.length - 1 - tail], next[next.length - 1 - tail])) tail += 1;
  return { base, head, tail, words: next.slice(head, next.length - tail).map((w) => toEditorWord({ ...w })) };
}

/** The list the entry makes of `stored`, or null when `stored` is not the list it was made against. */
export function replayJournal(entry: WordsJournalEntry, base: string, stored: readonly EditorWord[]): EditorWord[] | null {
  if (entry.base !== base || entry.head + entry.tail > stored.length) return null;
  return [...stored.slice(0, entry.head), ...entry.words, ...stored.slice(stored.length - entry.tail)];
}

function parseEntry(text: string | null): WordsJournalEntry | null {
  if (!text) return null;
  try {
    const entry = JSON.parse(text) as Partial<WordsJournalEntry>;
    const count = (n: unknown) => typeof n === "number" && Number.isInteger(n) && n >= 0;
    if (typeof entry.base !== "string" || !count(entry.head) || !count(entry.tail) || !Array.isArray(entry.words)) return null;
    return entry as WordsJournalEntry;
  } catch {
    return null;
  }
}

/**
 * The journal of one transcript. Writes go out one at a time and only the newest waiting one is
 * sent, so the journal ends with the entry given last.
 */
export class WordsJournal {
  private running = false;
  /** undefined: nothing waits; null: a clear waits. */
  private waiting: WordsJournalEntry | null | undefined = undefined;

  constructor(private readonly transcriptId: string) {}

  async read(): Promise<WordsJournalEntry | null> {
    return parseEntry(await getSetting(journalKey(this.transcriptId)));
  }

  record(entry: WordsJournalEntry | null): void {
    this.waiting = entry;
    if (!this.running) void this.drain();
  }

  private async drain(): Promise<void> {
    this.running = true;
    while (this.waiting !== undefined) {
      const entry = this.waiting;
      this.waiting = undefined;
      // the store keeps text only: an empty text is no entry
      await saveSetting(journalKey(this.transcriptId), entry ? JSON.stringify(entry) : "").catch((error) =>
        console.warn("[tavik:fe] the unsaved words could not be journalled", error),
      );
    }
    this.running = false;
  }
}
