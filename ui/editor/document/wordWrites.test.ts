import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditHistoryController } from "../history/editHistoryController";
import type { WordsEdit } from "./commit";
import { flushPendingWrites } from "./pendingWrites";
import { run, w } from "./testWords";
import { wordWritesOf } from "./wordWrites";
import { WordsWriteBack } from "./writeBack";
import type { EditorWord } from "./words";

// two speakers on two channels: A's words on channel 0, B's on channel 1
const loaded = [...run("A", 2, 0, { channel: 0 }), ...run("B", 2, 2, { channel: 1 }), ...run("A", 2, 4, { channel: 0 }).map((x, i) => ({ ...x, word: `a${i + 2}` }))];
const texts = (words: readonly EditorWord[]) => words.map((x) => x.word).join(" ");
const typed: WordsEdit = { editType: "TEXT_CORRECTION", description: "Edited segment · A" };
/** The user's step: a letter typed at the end of the second word. */
const typeLetter = (words: readonly EditorWord[]) => words.map((x, i) => (i === 1 ? { ...x, word: `${x.word}x` } : x));
const onChannel = (channel: number, change: (x: EditorWord) => EditorWord) => (words: readonly EditorWord[]) => words.map((x) => (x.channel === channel ? change(x) : x));
const confirmedFrom = (from: number, to: number) => (words: readonly EditorWord[]) =>
  words.map((x, i) => (i >= from && i <= to ? { ...x, confirmed: true, confirmedAt: "2026-12-18T10:00:00.000Z", confirmedAs: "auto" as const } : x));

function page() {
  const writeBack = new WordsWriteBack({ transcriptId: null });
  writeBack.applyRow({ id: "", rawJson: JSON.stringify(loaded) });
  const history = new EditHistoryController(writeBack, () => undefined);
  history.load(null);
  return { writeBack, history, writes: wordWritesOf(writeBack) };
}
type Page = ReturnType<typeof page>;

// every writer the page has that the history does not record, with the call it makes and what it does to the words
const unrecorded: { writer: string; change: (words: readonly EditorWord[]) => EditorWord[]; write: (p: Page, words: EditorWord[]) => unknown }[] = [
  { writer: "the channel relabel on a label change", change: onChannel(1, (x) => ({ ...x, speaker: "Witness" })), write: (p, words) => p.writes.saveWordsNow(words, "Failed to persist speaker rename") },
  { writer: "the channel relabel at load", change: onChannel(0, (x) => ({ ...x, speaker: "Counsel" })), write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "boost and re-transcribe", change: (words) => [...words.slice(0, 2), w("heard", 2, 2.5, { speaker: "B", channel: 1 }), w("again", 2.5, 3, { speaker: "B", channel: 1 }), w("now", 3, 4, { speaker: "B", channel: 1 }), ...words.slice(4)], write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "the channel-link repair", change: onChannel(1, (x) => ({ ...x, speaker: "A" })), write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "the smart-channel moves during play", change: (words) => words.map((x, i) => (i === 3 ? { ...x, speaker: "A", channel: 0 } : x)), write: (p, words) => p.writes.saveWordsNow(words) },
  // names, refined times and verified marks over the opening words, the typed one among them
  { writer: "the opening anchors' apply", change: (words) => words.map((x, i) => (i < 4 ? { ...x, speaker: x.speaker === "A" ? "Counsel" : "Witness", start: x.start + 0.05, confirmed: true, confirmedAs: "manual" as const } : x)), write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "the text binding", change: () => [w("bound", 0, 1, { speaker: "A" }), w("text", 1, 2, { speaker: "A" })], write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "re-transcribe a channel", change: (words) => [...words.slice(0, 2), w("fresh", 2, 4, { speaker: "B", channel: 1 }), ...words.slice(4)], write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "confirm a range", change: confirmedFrom(0, 2), write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "remove proof", change: (words) => words.map((x) => ({ ...x, confirmed: false })), write: (p, words) => p.writes.onWordsChange(words) },
  { writer: "adopt an alternative", change: (words) => words.map((x, i) => (i === 1 ? { ...x, word: "another" } : x)), write: (p, words) => p.writes.saveWordsNow(words) },
  { writer: "the listen trail's confirmations", change: confirmedFrom(1, 4), write: (p, words) => p.writes.keepConfirmations(words) },
];

// every writer the history records: one step each, which an undo takes back
const recorded: { writer: string; write: (p: Page, words: EditorWord[]) => unknown }[] = [
  ...[
    "Edited segment · A",
    "Speaker handoff at \"a1\" → B (confirm)",
    "Moved 1 word to B",
    "Renamed speaker to C (00:00:00.000–00:00:02.000)",
    "Renamed segment to C",
    "Renamed A → C",
    "Updated paragraph structure",
    "Speaker split at suggested boundary",
    "Applied Q&A (regex)",
    "Applied court format (LLM)",
    "Applied Australian spelling",
    "Applied known entity spelling fix",
    "Applied text cleanup recipe",
    "Recovered unsaved typing",
  ].map((description) => ({ writer: description, write: (p: Page, words: EditorWord[]) => p.writes.commitEdit(words, { editType: "FORMATTING_EDIT", description }) })),
  { writer: "Applied realigned timings", write: (p, words) => p.writes.saveRetimedWords(p.writeBack.currentWords, words) },
];

beforeEach(async () => {
  await flushPendingWrites();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("the writers the history does not record: an undo takes back its own step and nothing of theirs", () => {
  it.each(unrecorded)("$writer, after the typed letter", async ({ change, write }) => {
    const p = page();
    p.writes.commitEdit(typeLetter(loaded), typed);
    await write(p, change(p.writeBack.currentWords));
    expect(p.history.current.entries.length).toBeLessThanOrEqual(1);
    p.history.undo();
    // what the writer did stays; only the letter goes (a change that rewrote the typed word's count leaves nothing to undo)
    // (the save marks a word the user changed as the user's, also when an undo changes it back)
    const originless = (words: readonly EditorWord[]) => words.map(({ tokenOrigin: _, ...x }) => x);
    expect(originless(p.writeBack.currentWords)).toEqual(originless(change(loaded)));
  });

  it.each(unrecorded)("$writer, before the typed letter", async ({ change, write }) => {
    const p = page();
    await write(p, change(loaded));
    expect(p.history.current.entries).toHaveLength(0);
    const written = p.writeBack.currentWords;
    p.writes.commitEdit(typeLetter(written), typed);
    expect(p.history.current.entries).toHaveLength(1);
    expect(p.history.undo()).toEqual(written);
    expect(p.history.redo()).toEqual(typeLetter(written));
  });
});

describe("the writers the history records", () => {
  it.each(recorded)("$writer: one step, which undo takes back and redo brings again", async ({ writer, write }) => {
    const p = page();
    const next = loaded.map((x, i) => (i === 2 ? { ...x, word: "changed", start: 2.1 } : x));
    await write(p, next);
    expect(p.history.current.entries.map((e) => e.description)).toEqual([writer]);
    expect(texts(p.history.undo()!)).toBe(texts(loaded));
    expect(texts(p.writeBack.currentWords)).toBe(texts(loaded));
    expect(texts(p.history.redo()!)).toBe(texts(next));
  });
});
