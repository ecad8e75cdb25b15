// The edit history's model: a baseline word list and the recorded edits, each kept as the slice it
// changed (position, words removed, words inserted) against the words after the edit before it.
// Undo and redo restore the words after the edit before, or after the edit redone. A change of the
// words the history does not record (a tool's result, a reload, confirmations made while listening)
// is carried into every entry (`rebaseHistory`), so an undo takes back its own entry and nothing of
// what came between. Slices keep a 30,000-word transcript's history small; both the number and the JSON size of the
// kept edits are bounded, the oldest going first into the baseline.
import type { EditType, WordsEdit } from "../document/commit";
import { type EditorWord, wordKey } from "../document/words";

const HISTORY_MAX_ENTRIES = 50;
/** The stored edits' JSON beyond the newest one stays within this many characters. */
export const HISTORY_MAX_ENTRY_CHARS = 4 * 1024 * 1024;
const STORED_VERSION = 2;

export interface EditHistoryEntry {
  id: string;
  editTime: string;
  editType: EditType;
  description: string;
  meta?: WordsEdit["meta"];
  /** Where the change starts in the words after the edit before. */
  at: number;
  removed: EditorWord[];
  inserted: EditorWord[];
}

export interface HistoryState {
  baselineWords: EditorWord[];
  entries: EditHistoryEntry[];
  /** How many entries are applied; the rest are the redo tail. */
  undoIndex: number;
  /** The words after the applied entries. */
  head: EditorWord[];
}

type Fields = Record<string, unknown>;
const isFields = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);

/** Field by field with `Object.is`: a saved copy of a word equals the word. */
function sameWord(a: EditorWord, b: EditorWord): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof EditorWord)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.is(a[k], b[k]));
}

/** The one slice that turns `before` into `after`: the words between their common start and end. */
function diffWords(before: readonly EditorWord[], after: readonly EditorWord[]): Pick<EditHistoryEntry, "at" | "removed" | "inserted"> {
  let start = 0;
  const shorter = Math.min(before.length, after.length);
  while (start < shorter && sameWord(before[start], after[start])) start++;
  let tail = 0;
  while (tail < shorter - start && sameWord(before[before.length - 1 - tail], after[after.length - 1 - tail])) tail++;
  return { at: start, removed: before.slice(start, before.length - tail), inserted: after.slice(start, after.length - tail) };
}

const applyEntry = (words: readonly EditorWord[], e: EditHistoryEntry) => [...words.slice(0, e.at), ...e.inserted, ...words.slice(e.at + e.removed.length)];
const revertEntry = (words: readonly EditorWord[], e: EditHistoryEntry) => [...words.slice(0, e.at), ...e.removed, ...words.slice(e.at + e.inserted.length)];

const entryChars = new WeakMap<EditHistoryEntry, number>();
function charsOf(entry: EditHistoryEntry): number {
  let n = entryChars.get(entry);
  if (n === undefined) {
    n = JSON.stringify(entry).length;
    entryChars.set(entry, n);
  }
  return n;
}

/**
 * Drops the oldest entries into the baseline until at most 50 remain and those before the newest
 * fit the budget. Only applied entries go, so the baseline never passes the current words.
 */
function bounded(state: HistoryState): HistoryState {
  let { baselineWords, entries } = state;
  let chars = entries.slice(0, -1).reduce((sum, e) => sum + charsOf(e), 0);
  let dropped = 0;
  const over = () => entries.length - dropped > HISTORY_MAX_ENTRIES || (entries.length - dropped > 1 && chars > HISTORY_MAX_ENTRY_CHARS);
  while (dropped < state.undoIndex && over()) {
    const oldest = entries[dropped];
    baselineWords = applyEntry(baselineWords, oldest);
    chars -= charsOf(oldest);
    dropped++;
  }
  if (dropped === 0) return state;
  entries = entries.slice(dropped);
  return { ...state, baselineWords, entries, undoIndex: state.undoIndex - dropped };
}

const freshHistory = (words: readonly EditorWord[]): HistoryState => ({ baselineWords: [...words], entries: [], undoIndex: 0, head: [...words] });

function newEntryId(now: number): string {
  return `eh_${now}_${Math.random().toString(36).slice(2, 9).padEnd(7, "0")}`;
}

/** Records `next` as an edit: the redo tail goes, the entry is appended and the oldest beyond the bounds drop. */
export function commitEdit(state: HistoryState, next: readonly EditorWord[], edit: WordsEdit, now = Date.now()): HistoryState {
  const entry: EditHistoryEntry = {
    id: newEntryId(now),
    editTime: new Date(now).toISOString(),
    editType: edit.editType,
    description: edit.description,
    ...(edit.meta ? { meta: edit.meta } : {}),
    ...diffWords(state.head, next),
  };
  const entries = [...state.entries.slice(0, state.undoIndex), entry];
  return bounded({ baselineWords: state.baselineWords, entries, undoIndex: entries.length, head: [...next] });
}

/**
 * A change the history does not record, as it reaches the entries: either a list of as many words
 * as before with the new word per changed place, or a slice that changes the count.
 */
type Unrecorded = { kind: "words"; changed: Map<number, EditorWord> } | { kind: "slice"; at: number; removed: number; inserted: EditorWord[] };

function unrecordedChange(before: readonly EditorWord[], after: readonly EditorWord[]): Unrecorded | null {
  const slice = diffWords(before, after);
  if (slice.removed.length === 0 && slice.inserted.length === 0) return null;
  if (slice.removed.length !== slice.inserted.length) return { kind: "slice", at: slice.at, removed: slice.removed.length, inserted: slice.inserted };
  const changed = new Map<number, EditorWord>();
  slice.inserted.forEach((word, i) => {
    if (!sameWord(word, slice.removed[i])) changed.set(slice.at + i, word);
  });
  return { kind: "words", changed };
}

/** `before` with the words at the edges of a change of the count that keep their text and times taken from `after`; null when there are none. */
function wordsChangedInPlace(before: readonly EditorWord[], after: readonly EditorWord[]): EditorWord[] | null {
  const { at, removed, inserted } = diffWords(before, after);
  if (removed.length === inserted.length) return null;
  const shorter = Math.min(removed.length, inserted.length);
  let lead = 0;
  while (lead < shorter && wordKey(removed[lead]) === wordKey(inserted[lead])) lead++;
  let trail = 0;
  while (trail < shorter - lead && wordKey(removed[removed.length - 1 - trail]) === wordKey(inserted[inserted.length - 1 - trail])) trail++;
  if (lead + trail === 0) return null;
  const words = [...before];
  for (let i = 0; i < lead; i++) words[at + i] = inserted[i];
  for (let i = 1; i <= trail; i++) words[at + removed.length - i] = inserted[inserted.length - i];
  return words;
}

/** `onto` with the fields that changed from `was` to `now` (a confirmation, a relabel carried onto the word an entry replaced). */
function carriedFields(onto: EditorWord, was: EditorWord, now: EditorWord): EditorWord {
  const next: Fields = { ...onto };
  for (const key of new Set([...Object.keys(was), ...Object.keys(now)]) as Set<keyof EditorWord>) {
    if (Object.is(was[key], now[key])) continue;
    if (now[key] === undefined) delete next[key];
    else next[key] = now[key];
  }
  return next as unknown as EditorWord;
}

/**
 * Carries `change` across `entry`. `side` is the side of the entry the change is made on: "after"
 * (the entry's words are in place; the change is carried down to the words before it) or "before"
 * (the entry is yet to be redone; the change is carried up to the words it makes). Answers the
 * entry as it now reads and the change as it reaches the far side, or null when the change
 * rewrites the entry's own words with another count, which no entry can be carried across.
 */
function carryAcross(entry: EditHistoryEntry, change: Unrecorded, side: "after" | "before"): { entry: EditHistoryEntry; change: Unrecorded | null } | null {
  const near = side === "after" ? entry.inserted : entry.removed;
  const far = side === "after" ? entry.removed : entry.inserted;
  const end = entry.at + near.length;
  const shift = far.length - near.length;
  if (change.kind === "slice") {
    const delta = change.inserted.length - change.removed;
    if (change.at + change.removed <= entry.at) return { entry: { ...entry, at: entry.at + delta }, change };
    if (change.at >= end) return { entry, change: { ...change, at: change.at + shift } };
    return null;
  }
  const nearNext = [...near];
  const farNext = [...far];
  const changed = new Map<number, EditorWord>();
  for (const [at, word] of change.changed) {
    if (at < entry.at) changed.set(at, word);
    else if (at >= end) changed.set(at + shift, word);
    else {
      const i = at - entry.at;
      nearNext[i] = word;
      // an entry that kept the count replaced word for word: its other side takes the same fields
      if (far.length === near.length) {
        farNext[i] = carriedFields(far[i], near[i], word);
        changed.set(at, farNext[i]);
      }
    }
  }
  const [inserted, removed] = side === "after" ? [nearNext, farNext] : [farNext, nearNext];
  return { entry: { ...entry, removed, inserted }, change: changed.size > 0 ? { kind: "words", changed } : null };
}

function applyUnrecorded(words: readonly EditorWord[], change: Unrecorded | null): EditorWord[] {
  if (!change) return [...words];
  if (change.kind === "slice") return [...words.slice(0, change.at), ...change.inserted, ...words.slice(change.at + change.removed)];
  const next = [...words];
  for (const [at, word] of change.changed) next[at] = word;
  return next;
}

/**
 * The words became `next` by a change the history does not record: each entry is carried across
 * it, so undoing an entry takes back that entry only. Applied entries the change rewrites with
 * another count of words (a re-transcription over a typed word) can no longer be undone and join
 * the baseline with everything older; redo entries such a change meets are dropped. Nothing the
 * change made is ever taken back by an undo or a redo.
 */
export function rebaseHistory(state: HistoryState, next: readonly EditorWord[]): HistoryState {
  // a change of the count with words at its edges that kept their text and times (a save that
  // marked the typed word as the user's, beside a re-transcribed stretch): those words change in
  // place first, so the count changes only where it does
  const inPlace = wordsChangedInPlace(state.head, next);
  if (inPlace) return rebaseHistory(rebaseHistory(state, inPlace), next);
  const first = unrecordedChange(state.head, next);
  if (!first) return state;
  const entries = [...state.entries];
  // down through the applied entries, newest first, to the baseline
  let change: Unrecorded | null = first;
  let kept = 0;
  for (let i = state.undoIndex - 1; i >= 0 && change; i--) {
    const carried = carryAcross(entries[i], change, "after");
    if (!carried) {
      kept = i + 1;
      break;
    }
    entries[i] = carried.entry;
    change = carried.change;
  }
  let baselineWords: EditorWord[];
  if (kept > 0) {
    // the entries up to the one the change rewrote become the baseline: the words after it, changed
    let words: EditorWord[] = state.baselineWords;
    for (let i = 0; i < kept; i++) words = applyEntry(words, state.entries[i]);
    baselineWords = applyUnrecorded(words, change);
  } else baselineWords = applyUnrecorded(state.baselineWords, change);
  // up through the redo tail, oldest first
  let redoEnd = entries.length;
  let ahead: Unrecorded | null = first;
  for (let i = state.undoIndex; i < entries.length && ahead; i++) {
    const carried = carryAcross(entries[i], ahead, "before");
    if (!carried) {
      redoEnd = i;
      break;
    }
    entries[i] = carried.entry;
    ahead = carried.change;
  }
  return { baselineWords, entries: entries.slice(kept, redoEnd), undoIndex: state.undoIndex - kept, head: [...next] };
}

export function undoEdit(state: HistoryState): HistoryState | null {
  if (state.undoIndex === 0) return null;
  const undone = state.entries[state.undoIndex - 1];
  return { ...state, undoIndex: state.undoIndex - 1, head: revertEntry(state.head, undone) };
}

export function redoEdit(state: HistoryState): HistoryState | null {
  if (state.undoIndex >= state.entries.length) return null;
  const redone = state.entries[state.undoIndex];
  return { ...state, undoIndex: state.undoIndex + 1, head: applyEntry(state.head, redone) };
}

export function serializeHistory(state: HistoryState): string {
  return JSON.stringify({ version: STORED_VERSION, baselineWords: state.baselineWords, entries: state.entries, undoIndex: state.undoIndex });
}

const ENTRY_INFO_KEYS = ["id", "editTime", "editType", "description", "meta"] as const;

function entryInfo(raw: Fields): Omit<EditHistoryEntry, "at" | "removed" | "inserted"> {
  const info: Fields = {};
  for (const key of ENTRY_INFO_KEYS) if (raw[key] !== undefined) info[key] = raw[key];
  return info as Omit<EditHistoryEntry, "at" | "removed" | "inserted">;
}

/** Version 1 kept both snapshots per entry: the slices come from diffing each entry's after with the one before. */
function entriesFromSnapshots(baseline: EditorWord[], raw: unknown[]): EditHistoryEntry[] {
  let previous = baseline;
  const entries: EditHistoryEntry[] = [];
  for (const e of raw) {
    if (!isFields(e) || typeof e.id !== "string" || !Array.isArray(e.wordsBefore) || !Array.isArray(e.wordsAfter)) continue;
    const after = e.wordsAfter as EditorWord[];
    entries.push({ ...entryInfo(e), ...diffWords(previous, after) });
    previous = after;
  }
  return entries;
}

/** Version 2 slices each apply to the words before them; the first that does not fit ends the history. */
function entriesFromSlices(baseline: EditorWord[], raw: unknown[]): EditHistoryEntry[] {
  let words = baseline;
  const entries: EditHistoryEntry[] = [];
  for (const e of raw) {
    if (!isFields(e) || typeof e.id !== "string" || !Array.isArray(e.removed) || !Array.isArray(e.inserted)) break;
    const at = e.at;
    const removed = e.removed as EditorWord[];
    if (typeof at !== "number" || !Number.isInteger(at) || at < 0 || at + removed.length > words.length) break;
    if (!removed.every((w, i) => isFields(w) && sameWord(w, words[at + i]))) break;
    const entry: EditHistoryEntry = { ...entryInfo(e), at, removed, inserted: e.inserted as EditorWord[] };
    entries.push(entry);
    words = applyEntry(words, entry);
  }
  return entries;
}

/** The stored history, or a fresh one over the loaded words when it is absent or unusable. */
export function loadHistory(stored: unknown, loadedWords: readonly EditorWord[]): HistoryState {
  if (typeof stored !== "string") return freshHistory(loadedWords);
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return freshHistory(loadedWords);
  }
  if (!isFields(parsed) || !Array.isArray(parsed.entries) || (parsed.version !== 1 && parsed.version !== STORED_VERSION)) return freshHistory(loadedWords);
  const baselineWords = Array.isArray(parsed.baselineWords) ? (parsed.baselineWords as EditorWord[]) : [...loadedWords];
  const entries = parsed.version === 1 ? entriesFromSnapshots(baselineWords, parsed.entries) : entriesFromSlices(baselineWords, parsed.entries);
  const stepped = typeof parsed.undoIndex === "number" && Number.isFinite(parsed.undoIndex) ? Math.trunc(parsed.undoIndex) : 0;
  const undoIndex = Math.min(Math.max(0, stepped), entries.length);
  let head = baselineWords;
  for (let i = 0; i < undoIndex; i++) head = applyEntry(head, entries[i]);
  // the stored words are what the page shows: a history stored before their last save (or never
  // stored after it) is carried onto them
  return rebaseHistory(bounded({ baselineWords, entries, undoIndex, head: [...head] }), loadedWords);
}

/** The panel's counter: "No edits recorded yet." or "<applied> / <recorded> applied". */
export const historyCounterText = (state: { entries: readonly unknown[]; undoIndex: number }) =>
  state.entries.length === 0 ? "No edits recorded yet." : `${state.undoIndex} / ${state.entries.length} applied`;
