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

/** How far, in each direction of time, the saved words of one text are compared with a changed one. */
const CANDIDATES_EACH_SIDE = 8;

/**
 * Of each text's saved words not taken as twins, the one that is the same word as a changed word:
 * the one whose neighbours' texts match the changed word's, nearest in time. A word is known by its
 * time and its neighbours, not its list position, which a deletion or an insertion shifts (after
 * the first of two "the" is deleted, the second stands where the first stood). Only the saved
 * words nearest in time are compared, so a save after an operation that retimed every word stays
 * linear.
 */
function replacedWordFinder(lastSaved: readonly EditorWord[], taken: ReadonlySet<number>) {
  const free = new Map<string, number[]>();
  lastSaved.forEach((w, i) => {
    if (taken.has(i)) return;
    const positions = free.get(w.word);
    if (positions) positions.push(i);
    else free.set(w.word, [i]);
  });
  for (const positions of free.values()) positions.sort((a, b) => lastSaved[a].start - lastSaved[b].start || a - b);
  const textAt = (list: readonly EditorWord[], i: number) => list[i]?.word;
  return (words: readonly EditorWord[], position: number): EditorWord | undefined => {
    const word = words[position];
    const positions = free.get(word.word);
    if (!positions || positions.length === 0) return undefined;
    let lo = 0;
    let hi = positions.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (lastSaved[positions[mid]].start < word.start) lo = mid + 1;
      else hi = mid;
    }
    let best = -1;
    let bestScore = [Infinity, Infinity];
    for (let k = Math.max(0, lo - CANDIDATES_EACH_SIDE); k < Math.min(positions.length, lo + CANDIDATES_EACH_SIDE); k++) {
      const i = positions[k];
      const unlikeNeighbours = Number(textAt(lastSaved, i - 1) !== textAt(words, position - 1)) + Number(textAt(lastSaved, i + 1) !== textAt(words, position + 1));
      const score = [unlikeNeighbours, Math.abs(lastSaved[i].start - word.start)];
      if (score[0] < bestScore[0] || (score[0] === bestScore[0] && score[1] < bestScore[1])) {
        best = k;
        bestScore = score;
      }
    }
    return lastSaved[positions.splice(best, 1)[0]];
  };
}

/**
 * The words as they are saved over `lastSaved`. A word with a saved twin (same text and times,
 * taken in order) keeps its own origin, else takes the twin's. A word without one keeps its origin
 * when the operation that changed it set it: its key is among `retimed` (words an operation just
 * timed), or its origin differs from that of the saved word it replaces (the same text's untaken
 * saved word with its neighbours, nearest in time). Every other word without a twin is the user's. Nothing is
 * marked while nothing was saved before.
 */
export function provenanceOnSave(words: readonly EditorWord[], lastSaved: readonly EditorWord[], retimed: ReadonlySet<string> = new Set()): EditorWord[] {
  if (lastSaved.length === 0) return words.slice();
  const twins = new Map<string, number[]>();
  lastSaved.forEach((w, i) => {
    const key = wordKey(w);
    const queue = twins.get(key);
    if (queue) queue.push(i);
    else twins.set(key, [i]);
  });
  const taken = new Set<number>();
  const twinOf = words.map((w) => {
    const index = twins.get(wordKey(w))?.shift();
    if (index !== undefined) taken.add(index);
    return index;
  });
  const replacedAt = replacedWordFinder(lastSaved, taken);
  return words.map((w, position) => {
    const twin = twinOf[position];
    if (twin !== undefined) {
      const origin = lastSaved[twin].tokenOrigin;
      if (w.tokenOrigin !== undefined || origin === undefined) return w;
      return { ...w, tokenOrigin: origin };
    }
    const replaced = replacedAt(words, position);
    const setByOperation = w.tokenOrigin !== undefined && (retimed.has(wordKey(w)) || (replaced !== undefined && replaced.tokenOrigin !== w.tokenOrigin));
    return setByOperation ? w : { ...w, tokenOrigin: "user" };
  });
}
