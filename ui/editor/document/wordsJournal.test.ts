import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../client";
import { recordingBridge } from "../../testing/recordingBridge";
import { run, w } from "./testWords";
import { journalEntry, replayJournal, storedWordsDigest, WordsJournal } from "./wordsJournal";
import { WordsWriteBack } from "./writeBack";
import { type EditorWord, toEditorWord } from "./words";

const stored = run("A", 6);
const changed = (words: EditorWord[], i: number, text: string) => words.map((x, j) => (j === i ? { ...x, word: text } : x));

describe("the journal's entry", () => {
  const cases: { what: string; next: EditorWord[]; kept: [number, number] }[] = [
    { what: "one word typed into", next: changed(stored, 2, "a2xyz"), kept: [2, 3] },
    { what: "a word split in two", next: [...stored.slice(0, 3), w("new", 3.5, 3.9), ...stored.slice(3)], kept: [3, 3] },
    { what: "the first and the last words removed", next: stored.slice(1, -1), kept: [0, 0] },
    { what: "nothing changed", next: stored, kept: [6, 0] },
  ];
  it.each(cases)("$what: keeps the unchanged head and tail and replays to the new list", ({ next, kept }) => {
    const entry = journalEntry("d1", stored, next);
    expect([entry.head, entry.tail]).toEqual(kept);
    expect(replayJournal(entry, "d1", stored)).toEqual(next.map((x, i) => (i >= entry.head && i < next.length - entry.tail ? toEditorWord({ ...x }) : x)));
  });

  it("an entry made against other stored words is not replayed", () => {
    const entry = journalEntry("d1", stored, changed(stored, 2, "a2x"));
    expect(replayJournal(entry, "d2", stored)).toBeNull();
    expect(replayJournal({ ...entry, head: 5, tail: 5 }, "d1", stored)).toBeNull();
  });
});

describe("journalling the words that wait for their save", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    setInvokeBridge();
  });

  it("each waiting list is journalled at once and the save clears it; the next open replays a journal left by a crash", async () => {
    const calls = recordingBridge({ save_setting: null, update_transcript_data: null, schedule_tavik_document_sync: null, get_setting: null });
    const rawJson = JSON.stringify(stored.map((x) => toEditorWord({ ...x })));
    const writeBack = new WordsWriteBack({ transcriptId: "t", journal: new WordsJournal("t") });
    writeBack.applyRow({ id: "t", rawJson, duration: 10 });
    const typed = changed(stored, 1, "a1qrs");
    writeBack.changeWords(typed);
    await vi.advanceTimersByTimeAsync(0);
    const journalled = calls.filter((c) => c.name === "save_setting");
    expect(journalled.map((c) => c.args.key)).toEqual(["editor.unsavedWords.t"]);
    const entry = JSON.parse(String(journalled[0].args.value));
    expect(entry).toMatchObject({ base: storedWordsDigest(rawJson), head: 1, tail: 4 });
    // a crash now: the next open of the same stored words finds the typing
    const reopened = new WordsWriteBack({ transcriptId: "t" });
    reopened.applyRow({ id: "t", rawJson, duration: 10 });
    expect(reopened.replayJournal(entry)?.map((x) => x.word)).toEqual(typed.map((x) => x.word));
    // no crash: the save goes out and the journal is cleared
    await vi.advanceTimersByTimeAsync(1500);
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(1);
    expect(calls.filter((c) => c.name === "save_setting").at(-1)?.args.value).toBe("");
  });

  it("typing a segment has not committed yet is journalled once a frame, and its commit takes over", async () => {
    const calls = recordingBridge({ save_setting: null, update_transcript_data: null, schedule_tavik_document_sync: null });
    const writeBack = new WordsWriteBack({ transcriptId: "t", journal: new WordsJournal("t") });
    writeBack.applyRow({ id: "t", rawJson: JSON.stringify(stored.map((x) => toEditorWord({ ...x }))), duration: 10 });
    const journalled = () => calls.filter((c) => c.name === "save_setting").map((c) => (c.args.value ? JSON.parse(String(c.args.value)).words.map((x: EditorWord) => x.word) : null));
    // ten keys within one frame: one entry, with the last
    for (const typed of "abcdefghij") writeBack.journalTyping(changed(stored, 2, `a2${typed}`));
    expect(journalled()).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(journalled()).toEqual([["a2j"]]);
    // the words themselves wait for the commit
    expect(writeBack.currentWords.map((x) => x.word)).toEqual(stored.map((x) => x.word));
    writeBack.changeWords(changed(stored, 2, "a2j!"));
    await vi.advanceTimersByTimeAsync(0);
    expect(journalled().at(-1)).toEqual(["a2j!"]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(calls.filter((c) => c.name === "save_setting").at(-1)?.args.value).toBe("");
  });
});
