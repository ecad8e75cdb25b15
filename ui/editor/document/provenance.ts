// Where each saved word's text and times come from. A save marks "user" only on the words whose
// text or times the user changed; a word changed by an operation of the editor's own (refined at
// the opening anchors, "aligned"; realigned by the service, "whisperx") keeps the origin it set.
import { type EditorWord, wordKey } from "./words";

/** The words grouped by `key`, each group in list order. */
export function queuesBy(words: readonly EditorWord[], key: (w: EditorWord) => string): Map<string, EditorWord[]> {
  const queues = new Map<string, EditorWord[]>();
  for (const w of words) {
    const k = key(w);
    const queue = queues.get(k);
    if (queue) queue.push(w);
    else queues.set(k, [w]);
  }
  return queues;
}

/**
 * The words as they are saved over `lastSaved`. A word with a saved twin (same text and times,
 * taken in order) keeps its own origin, else takes the twin's. A word without one keeps its origin
 * when the operation that changed it set it: its key is among `retimed` (words an operation just
 * timed), or its origin differs from that of the saved word of the same text it replaces. Every
 * other word without a twin is the user's. Nothing is marked while nothing was saved before.
 */
export function provenanceOnSave(words: readonly EditorWord[], lastSaved: readonly EditorWord[], retimed: ReadonlySet<string> = new Set()): EditorWord[] {
  if (lastSaved.length === 0) return words.slice();
  const twins = queuesBy(lastSaved, wordKey);
  const sameText = queuesBy(lastSaved, (w) => w.word);
  const taken = new Map<string, number>();
  return words.map((w) => {
    const key = wordKey(w);
    const queue = twins.get(key);
    const at = taken.get(key) ?? 0;
    if (queue && at < queue.length) {
      taken.set(key, at + 1);
      if (w.tokenOrigin !== undefined || queue[at].tokenOrigin === undefined) return w;
      return { ...w, tokenOrigin: queue[at].tokenOrigin };
    }
    const replaced = sameText.get(w.word)?.shift();
    const setByOperation = w.tokenOrigin !== undefined && (retimed.has(key) || (replaced !== undefined && replaced.tokenOrigin !== w.tokenOrigin));
    return setByOperation ? w : { ...w, tokenOrigin: "user" };
  });
}
