import { describe, expect, it } from "vitest";
import type { WordsEdit } from "../document/commit";
import { run, w } from "../document/testWords";
import type { EditorWord } from "../document/words";
import { commitEdit, HISTORY_MAX_ENTRY_CHARS, type HistoryState, loadHistory, rebaseHistory, redoEdit, serializeHistory, undoEdit } from "./historyModel";

const edit: WordsEdit = { editType: "TEXT_CORRECTION", description: "Edited segment · A" };
const loaded = run("A", 4);
/** The loaded words with word `i` retyped as `text`. */
const retyped = (words: readonly EditorWord[], i: number, text: string) => words.map((x, j) => (j === i ? { ...x, word: text } : x));
const texts = (words: readonly EditorWord[]) => words.map((x) => x.word).join(" ");

function commits(count: number, from: HistoryState = loadHistory(null, loaded)) {
  let state = from;
  const afters: EditorWord[][] = [];
  for (let i = 0; i < count; i++) {
    const next = retyped(state.head, i % loaded.length, `e${i}`);
    state = commitEdit(state, next, edit, 1_700_000_000_000 + i);
    afters.push(next);
  }
  return { state, afters };
}
function undoAll(state: HistoryState) {
  let s = state;
  for (let next = undoEdit(s); next; next = undoEdit(s)) s = next;
  return s;
}

describe("history edges", () => {
  it("undo of a first edit restores the loaded words (not an empty list); redo re-applies it", () => {
    const { state, afters } = commits(1, loadHistory(undefined, loaded));
    const undone = undoEdit(state)!;
    expect(undone.head).toEqual(loaded);
    expect(undoEdit(undone)).toBeNull();
    expect(redoEdit(undone)!.head).toEqual(afters[0]);
    expect(redoEdit(redoEdit(undone)!)).toBeNull();
  });

  it("51 commits keep 50; undoing all returns to the state after the first", () => {
    const { state, afters } = commits(51);
    expect([state.entries.length, state.undoIndex]).toEqual([50, 50]);
    expect(state.baselineWords).toEqual(afters[0]);
    expect(undoAll(state).head).toEqual(afters[0]);
  });

  it("undo twice then commit: the undone entries are gone and nothing is left to redo", () => {
    const { state, afters } = commits(4);
    const back = undoEdit(undoEdit(state)!)!;
    expect(back.head).toEqual(afters[1]);
    const next = commitEdit(back, retyped(back.head, 3, "new"), edit);
    expect(next.entries.map((e) => e.inserted.map((x) => x.word))).toEqual([["e0"], ["e1"], ["new"]]);
    expect(redoEdit(next)).toBeNull();
    expect(undoEdit(next)!.head).toEqual(afters[1]);
  });

  it("every commit records an entry, even an unchanged list", () => {
    const state = commitEdit(loadHistory(null, loaded), loaded, edit);
    expect(state.entries[0]).toMatchObject({ at: 4, removed: [], inserted: [] });
  });
});

describe("stored histories", () => {
  const v1 = (entries: unknown[], undoIndex: unknown, baselineWords: unknown = loaded) => JSON.stringify({ version: 1, baselineWords, entries, undoIndex });
  const snapshot = (i: number, before: EditorWord[], after: EditorWord[]) => ({ id: `eh_${i}`, editTime: "2026-01-01T10:00:00Z", editType: "TEXT_CORRECTION", description: `edit ${i}`, wordsBefore: before, wordsAfter: after });
  const s1 = retyped(loaded, 0, "one");
  const s2 = retyped(s1, 2, "two");
  const s3 = [...s2.slice(0, 3), w("inserted", 3, 3.5, { speaker: "A" }), ...s2.slice(3)];
  const snapshots = [snapshot(1, loaded, s1), snapshot(2, s1, s2), snapshot(3, s2, s3)];

  const cases = [
    // unusable texts start fresh over the loaded words
    { what: "version 9", stored: JSON.stringify({ version: 9, baselineWords: [], entries: [], undoIndex: 0 }), entries: 0, undoIndex: 0, head: loaded },
    { what: "bad JSON", stored: "{", entries: 0, undoIndex: 0, head: loaded },
    { what: "entries not a list", stored: JSON.stringify({ version: 1, entries: {}, undoIndex: 0 }), entries: 0, undoIndex: 0, head: loaded },
    // undoIndex 99 over three entries loads as 3; malformed entries are dropped
    { what: "undoIndex 99", stored: v1([...snapshots, { id: 5 }, "x"], 99), entries: 3, undoIndex: 3, head: s3 },
    { what: "undoIndex not a number", stored: v1(snapshots, "2"), entries: 3, undoIndex: 0, head: loaded },
    { what: "undoIndex 2", stored: v1(snapshots, 2), entries: 3, undoIndex: 2, head: s2 },
  ];
  it.each(cases)("$what", ({ stored, entries, undoIndex, head }) => {
    const state = loadHistory(stored, head);
    expect([state.entries.length, state.undoIndex]).toEqual([entries, undoIndex]);
    expect(state.head).toEqual(head);
  });

  it("a stored version 1 history undoes and redoes to its snapshots, and is written back as slices", () => {
    const state = loadHistory(v1(snapshots, 3), s3);
    const u1 = undoEdit(state)!;
    const u2 = undoEdit(u1)!;
    const u3 = undoEdit(u2)!;
    expect([u1.head, u2.head, u3.head]).toEqual([s2, s1, loaded]);
    expect([redoEdit(u3)!.head, redoEdit(redoEdit(u3)!)!.head]).toEqual([s1, s2]);
    const stored = JSON.parse(serializeHistory(u1));
    expect(stored).toMatchObject({ version: 2, undoIndex: 2 });
    expect(stored.entries[2]).toMatchObject({ id: "eh_3", description: "edit 3", at: 3, removed: [], inserted: [s3[3]] });
    expect("wordsBefore" in stored.entries[0]).toBe(false);
    // and read again, the same states
    const again = loadHistory(JSON.stringify(stored), s2);
    expect([again.undoIndex, again.head, redoEdit(again)!.head]).toEqual([2, s2, s3]);
  });

  it("a version 2 slice that does not fit the words before it ends the history there; the rest is carried onto the stored words", () => {
    const { state: committed } = commits(3);
    const stored = JSON.parse(serializeHistory(committed));
    stored.entries[1].at = 99;
    const state = loadHistory(JSON.stringify(stored), committed.head);
    expect([state.entries.length, state.undoIndex]).toEqual([1, 1]);
    expect(texts(state.head)).toBe("e0 e1 e2 a3");
    expect(texts(undoEdit(state)!.head)).toBe("a0 e1 e2 a3");
  });
});

describe("size", () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => w(`word${i % 97}`, i * 0.4, i * 0.4 + 0.3, { speaker: `SPEAKER_0${Math.floor(i / 12) % 4}`, channel: 0, confidence: 0.9, tokenOrigin: "whisperx" }));

  it("50 one-word edits on 30,000 words stay under the budget; undoing all returns the loaded words", () => {
    const words = many(30_000);
    let state = loadHistory(null, words);
    for (let i = 0; i < 50; i++) state = commitEdit(state, retyped(state.head, i * 600, `fixed${i}`), edit);
    const json = serializeHistory(state);
    const entriesChars = JSON.stringify(state.entries).length;
    expect(state.entries).toHaveLength(50);
    expect(entriesChars).toBeLessThan(HISTORY_MAX_ENTRY_CHARS);
    // the stored form is the baseline once and little more
    expect(json.length).toBeLessThan(JSON.stringify(words).length * 1.1);
    expect(undoAll(loadHistory(json, words)).head).toEqual(words);
    // a few seconds of real work on 30,000 words, longer on a busy machine: the bound only catches a
    // hang; how fast persisting is, is measured by ui/bench/editHistory.bench.ts against a baseline
  }, 120_000);

  it("edits beyond the budget drop the oldest into the baseline; the newest always stays", () => {
    const words = many(6000);
    let state = loadHistory(null, words);
    // each edit replaces every word: about a megabyte of slices per entry
    for (let i = 0; i < 6; i++) state = commitEdit(state, state.head.map((x) => ({ ...x, word: `${x.word}${i}` })), edit);
    const before = state.entries.slice(0, -1).reduce((n, e) => n + JSON.stringify(e).length, 0);
    expect(before).toBeLessThanOrEqual(HISTORY_MAX_ENTRY_CHARS);
    expect(state.entries.length).toBeLessThan(6);
    expect(state.undoIndex).toBe(state.entries.length);
    expect(undoAll(state).head).toEqual(state.baselineWords);
    expect(state.baselineWords[0].word).toBe(`word0${"012345".slice(0, 6 - state.entries.length)}`);
  });
});

describe("changes the history does not record", () => {
  const replay = (state: HistoryState) => state.entries.slice(0, state.undoIndex).reduce((words, _e, i) => redoEdit({ ...state, undoIndex: i, head: words })!.head, state.baselineWords);
  const fields = (words: readonly EditorWord[], from: number, to: number, extra: Partial<EditorWord>) => words.map((x, i) => (i >= from && i <= to ? { ...x, ...extra } : x));
  const six = run("A", 6);
  // each row: the unrecorded change made between two recorded steps and after them, and what one undo leaves
  const cases = [
    { what: "fields on every word (a relabel) keep through both undos", change: (words: readonly EditorWord[]) => fields(words, 0, 5, { speaker: "W" }) },
    { what: "a confirmation over the typed words stays", change: (words: readonly EditorWord[]) => fields(words, 1, 3, { confirmed: true }) },
    { what: "words inserted before the steps shift them", change: (words: readonly EditorWord[]) => [w("new", -1, 0), ...words] },
    { what: "words removed after the steps leave them", change: (words: readonly EditorWord[]) => words.slice(0, 5) },
  ];
  it.each(cases)("$what", ({ change }) => {
    let state = commitEdit(loadHistory(null, six), retyped(six, 1, "one"), edit);
    state = rebaseHistory(state, change(state.head));
    state = commitEdit(state, retyped(state.head, 3, "three"), edit);
    state = rebaseHistory(state, change(state.head));
    // the chain still leads from the baseline to the words
    expect(replay(state)).toEqual(state.head);
    const once = undoEdit(state)!;
    const twice = undoEdit(once)!;
    expect(twice.head).toEqual(change(change(six)));
    expect(once.head).toEqual(change(change(retyped(six, 1, "one"))));
    expect(redoEdit(redoEdit(twice)!)!.head).toEqual(state.head);
  });

  it("a change of the count over a step's own words ends the undo there: nothing it made is taken back", () => {
    let state = commitEdit(loadHistory(null, six), retyped(six, 4, "four"), edit);
    state = commitEdit(state, retyped(state.head, 1, "one"), edit);
    const rewritten = [...state.head.slice(0, 3), w("fresh", 3, 5), ...state.head.slice(5)];
    state = rebaseHistory(state, rewritten);
    expect([state.entries.length, state.undoIndex]).toEqual([1, 1]);
    expect(texts(undoEdit(state)!.head)).toBe("a0 a1 a2 fresh a5");
  });

  it("loading carries a history stored before the last save onto the stored words", () => {
    const stored = serializeHistory(commitEdit(loadHistory(null, six), retyped(six, 1, "one"), edit));
    const saved = fields(retyped(six, 1, "one"), 0, 5, { confirmed: true });
    const state = loadHistory(stored, saved);
    expect(state.head).toEqual(saved);
    expect(undoEdit(state)!.head).toEqual(fields(six, 0, 5, { confirmed: true }));
  });
});
