import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../client";
import { recordingBridge } from "../../testing/recordingBridge";
import { run, w } from "./testWords";
import { provenanceOnSave } from "./provenance";
import { WordsWriteBack, type WriteBackStatus } from "./writeBack";
import { type EditorWord, wordKey } from "./words";

const replies = { update_transcript_data: null, schedule_tavik_document_sync: null };
let calls: ReturnType<typeof recordingBridge>;
let statuses: WriteBackStatus[];

function writeBack(rawJson: string | null = JSON.stringify(run("A", 3))) {
  const wb = new WordsWriteBack({ transcriptId: "t1", onStatus: (s) => statuses.push(s) });
  wb.applyRow({ id: "t1", rawJson });
  return wb;
}
const storedWords = (i = 0) => JSON.parse(calls.filter((c) => c.name === "update_transcript_data")[i].args.rawJson as string) as EditorWord[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = recordingBridge(replies);
  statuses = [];
});
afterEach(() => {
  vi.useRealTimers();
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("saving the word list", () => {
  it("three changes within a second: one store write 1500 ms after the third, the document sync 1500 ms later", async () => {
    const wb = writeBack();
    const t0 = Date.now();
    const at = new Map<string, number>();
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      at.set(name, Date.now() - t0);
      return null;
    });
    for (let i = 0; i < 3; i++) {
      wb.changeWords([...wb.currentWords.slice(0, 2), w(`edit${i}`, 2, 3, { speaker: "A" })]);
      await vi.advanceTimersByTimeAsync(400);
    }
    await vi.advanceTimersByTimeAsync(1499 - 400);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect([...at]).toEqual([["update_transcript_data", 800 + 1500]]);
    expect(calls[0].args).toMatchObject({ id: "t1", fullText: "a0 a1 edit2", renderedText: "a0 a1 edit2" });
    await vi.advanceTimersByTimeAsync(1500);
    expect([...at]).toEqual([["update_transcript_data", 2300], ["schedule_tavik_document_sync", 3800]]);
    expect(statuses.at(-1)).toMatchObject({ saveState: "saved", documentSyncState: "syncing" });
    expect(statuses.map((s) => s.saveState)).toEqual(["saving", "saving", "saved"]);
  });

  it("saveWordsNow cancels the pending save and writes its own list", async () => {
    const wb = writeBack();
    wb.changeWords(run("B", 1));
    await wb.changeWords(run("C", 2), { save: "now" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls.filter((c) => c.name === "update_transcript_data").map((c) => c.args.fullText)).toEqual(["c0 c1"]);
  });

  it("a flush 0.5 s after an edit writes it at once", async () => {
    const wb = writeBack();
    wb.changeWords(run("B", 1));
    await vi.advanceTimersByTimeAsync(500);
    await wb.flush();
    expect(calls.map((c) => c.args.fullText)).toEqual(["b0"]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(1);
  });

  it("the changed word becomes the user's, the others keep their loaded origins ('aligned' included)", async () => {
    const stored = [w("one", 0, 1, { tokenOrigin: "aligned" }), w("two", 1, 2), w("three", 2, 3, { tokenOrigin: "whisperx" })];
    const wb = writeBack(JSON.stringify(stored));
    const [one, , three] = wb.currentWords;
    await wb.changeWords([one, { ...wb.currentWords[1], word: "too", tokenOrigin: undefined }, three], { save: "now" });
    expect(storedWords().map((x) => [x.word, x.tokenOrigin])).toEqual([["one", "aligned"], ["too", "user"], ["three", "whisperx"]]);
    expect(storedWords()[0]).toEqual({ start: 0, end: 1, word: "one", punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "aligned" });
  });

  it("unreadable stored words are never overwritten until a readable row is applied", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const wb = writeBack("{");
    expect(wb.currentWords).toEqual([]);
    await wb.changeWords([], { save: "now" });
    await wb.changeWords(run("A", 1), { save: "now" });
    expect(calls.filter((c) => c.name === "update_transcript_data")).toEqual([]);
    expect(wb.currentStatus.saveState).toBe("error");
    expect(error).toHaveBeenCalledWith("Failed to save words", expect.any(Error));
    wb.applyRow({ id: "t1", rawJson: "[]" });
    await wb.changeWords(run("A", 1), { save: "now" });
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(1);
  });

  it("a failed write keeps the last saved list, so the next save compares against it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const wb = writeBack(JSON.stringify([w("x", 0, 1, { tokenOrigin: "llm" })]));
    setInvokeBridge(() => Promise.reject("disk full"));
    // the caller learns that nothing was stored
    expect(await wb.changeWords([w("x", 0, 1)], { save: "now" })).toBe(false);
    expect(wb.currentStatus.saveState).toBe("error");
    calls = recordingBridge(replies);
    expect(await wb.changeWords([w("x", 0, 1)], { save: "now" })).toBe(true);
    expect(storedWords()[0].tokenOrigin).toBe("llm");
  });
});

describe("rows read again", () => {
  // each document sync reads the row again; a 30,000-word list parsed anew would rebuild every view
  it("a row carrying the text last read or written gives the page's own list back, and tells no one", async () => {
    const lists: EditorWord[][] = [];
    const wb = new WordsWriteBack({ transcriptId: "t1", onWords: (words) => lists.push(words) });
    const stored = JSON.stringify(run("A", 3));
    const first = wb.applyRow({ id: "t1", rawJson: stored });
    expect(wb.applyRow({ id: "t1", rawJson: stored })).toBe(first);
    await wb.changeWords(run("B", 2), { save: "now" });
    const saved = wb.currentWords;
    const written = calls.filter((c) => c.name === "update_transcript_data")[0].args.rawJson as string;
    expect(wb.applyRow({ id: "t1", rawJson: written })).toBe(saved);
    expect(lists).toEqual([first, saved]);
    // other text, or the same text under another duration, is read anew
    expect(wb.applyRow({ id: "t1", rawJson: stored })).not.toBe(first);
    expect(wb.applyRow({ id: "t1", rawJson: stored, duration: 2 }).map((x) => x.word)).toEqual(first.map((x) => x.word));
    expect(lists).toHaveLength(4);
  });
});

describe("what the page reads from the write-back", () => {
  it("each change of the list or of the status tells the subscribers, and what they read stays the same object until one", async () => {
    const wb = new WordsWriteBack({ transcriptId: "t1" });
    const seen: [EditorWord[], string][] = [];
    const stop = wb.subscribe(() => seen.push([wb.currentWords, wb.currentStatus.saveState]));
    const first = wb.applyRow({ id: "t1", rawJson: JSON.stringify(run("A", 2)) });
    const status = wb.currentStatus;
    expect([wb.currentWords, wb.currentStatus]).toEqual([first, status]);
    expect(wb.currentWords).toBe(first);
    expect(wb.currentStatus).toBe(status);
    await wb.changeWords(run("B", 2), { save: "now" });
    const read = seen.map(([words, state]) => `${words.map((x) => x.speaker).join("")} ${state}`);
    expect(read[0]).toBe("AA idle");
    expect(read).toContain("BB saving");
    expect(read.at(-1)).toBe("BB saved");
    const told = seen.length;
    stop();
    wb.changeWords(run("C", 1));
    expect(seen).toHaveLength(told);
  });
});

describe("saves that meet", () => {
  /** A bridge whose first `update_transcript_data` answers only when released. */
  function holdFirstWrite() {
    let release = () => {};
    let held = true;
    calls = recordingBridge({
      ...replies,
      update_transcript_data: () => {
        if (!held) return null;
        held = false;
        return new Promise<null>((resolve) => (release = () => resolve(null)));
      },
    });
    return () => release();
  }
  const written = () => calls.filter((c) => c.name === "update_transcript_data").map((c) => c.args.fullText);

  it("with the first write held, later saves wait and only the newest list is written, last", async () => {
    const wb = writeBack();
    const release = holdFirstWrite();
    const first = wb.changeWords(run("B", 1), { save: "now" });
    const second = wb.changeWords(run("C", 2), { save: "now" });
    const third = wb.changeWords(run("D", 3), { save: "now" });
    await vi.advanceTimersByTimeAsync(0);
    expect(written()).toEqual(["b0"]);
    release();
    await Promise.all([first, second, third]);
    expect(written()).toEqual(["b0", "d0 d1 d2"]);
    expect(wb.currentWords.map((x) => x.word)).toEqual(["d0", "d1", "d2"]);
  });

  it("a row applied within the 1500 ms keeps the local words and the pending save writes them", async () => {
    const wb = writeBack();
    wb.changeWords(run("E", 2));
    await vi.advanceTimersByTimeAsync(700);
    const shown = wb.applyRow({ id: "t1", rawJson: JSON.stringify(run("A", 3)) });
    expect(shown.map((x) => x.word)).toEqual(["e0", "e1"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(written()).toEqual(["e0 e1"]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(written()).toEqual(["e0 e1"]);
    // once written, the next row is the store's word again
    expect(wb.applyRow({ id: "t1", rawJson: JSON.stringify(run("F", 1)) }).map((x) => x.word)).toEqual(["f0"]);
  });

  it("a refused document sync after a save ends in the sync state error", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    calls = recordingBridge({ ...replies, schedule_tavik_document_sync: () => Promise.reject("not available yet") });
    const wb = writeBack();
    await wb.changeWords(run("B", 1), { save: "now" });
    expect(wb.currentStatus.documentSyncState).toBe("syncing");
    await vi.advanceTimersByTimeAsync(1500);
    expect(wb.currentStatus).toMatchObject({ saveState: "saved", documentSyncState: "error" });
  });
});

describe("confirmations made while listening", () => {
  const confirmed = (words: EditorWord[], upTo: number) => words.map((x, i) => (i < upTo ? { ...x, confirmed: true, confirmedAt: "2026-12-15T10:00:00.000Z", confirmedAs: "auto" as const } : x));
  const savedConfirmed = (i: number) => storedWords(i).filter((x) => x.confirmed).map((x) => x.word);

  it("are saved as a pending save 30 s after the first unsaved one, however often playback adds more", async () => {
    const wb = writeBack(JSON.stringify(run("A", 4)));
    const words = run("A", 4);
    for (let n = 1; n <= 3; n += 1) {
      wb.changeWords(confirmed(words, n), { save: "listened" });
      await vi.advanceTimersByTimeAsync(10_000 - 1);
    }
    // 29,997 ms after the first: nothing yet; then the latest list goes out once
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(savedConfirmed(0)).toEqual(["a0", "a1", "a2"]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls.filter((c) => c.name === "update_transcript_data")).toHaveLength(1);
  });

  it("ride along with an edit's 1500 ms save, and go out at once when playback stops", async () => {
    const wb = writeBack(JSON.stringify(run("A", 4)));
    wb.changeWords(run("A", 4).map((x, i) => (i === 3 ? { ...x, word: "edited" } : x)));
    wb.changeWords(confirmed(wb.currentWords, 1), { save: "listened" });
    await vi.advanceTimersByTimeAsync(1500);
    expect(savedConfirmed(0)).toEqual(["a0"]);
    expect(storedWords(0)[3].word).toBe("edited");
    wb.changeWords(confirmed(wb.currentWords, 2), { save: "listened" });
    await wb.flushConfirmations();
    expect(savedConfirmed(1)).toEqual(["a0", "a1"]);
  });

  it("stay when a row is applied before they are saved, carried onto the row's words by key", async () => {
    const wb = writeBack(JSON.stringify(run("A", 3)));
    wb.changeWords(confirmed(run("A", 3), 2), { save: "listened" });
    // the row now holds a newer word elsewhere: it is kept, and so are the confirmations
    const row = [...run("A", 3).slice(0, 2), w("new", 2, 3, { speaker: "A" })];
    const shown = wb.applyRow({ id: "t1", rawJson: JSON.stringify(row) });
    expect(shown.map((x) => [x.word, !!x.confirmed])).toEqual([["a0", true], ["a1", true], ["new", false]]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(storedWords(0).map((x) => [x.word, x.confirmedAs ?? null])).toEqual([["a0", "auto"], ["a1", "auto"], ["new", null]]);
  });
});

describe("provenance on save", () => {
  const saved = [w("Good", 0, 0.5, { tokenOrigin: "imported" }), w("morning", 0.5, 1, { tokenOrigin: "whisperx" }), w("all", 1, 1.4, { tokenOrigin: "whisperx" })];
  it.each([
    { why: "unchanged words keep theirs; a copy without a twin of its own is the user's", words: [saved[0], saved[1], w("morning", 0.5, 1)], retimed: [], origins: ["imported", "whisperx", "user"] },
    { why: "a word without an origin takes its twin's", words: [w("Good", 0, 0.5), saved[1], saved[2]], retimed: [], origins: ["imported", "whisperx", "whisperx"] },
    { why: "text or times the user changed are the user's", words: [saved[0], { ...saved[1], word: "evening" }, { ...saved[2], start: 1.1 }], retimed: [], origins: ["imported", "user", "user"] },
    { why: "refined at the opening anchors: aligned stays", words: [{ ...saved[0], start: 0.1, tokenOrigin: "aligned" as const }, saved[1], saved[2]], retimed: [], origins: ["aligned", "whisperx", "whisperx"] },
    { why: "realigned by the service: whisperx stays, even where it was whisperx before", words: [{ ...saved[0], start: 0.2, tokenOrigin: "whisperx" as const }, { ...saved[1], start: 0.6, end: 1.1 }, saved[2]], retimed: [[0.6, 1.1]], origins: ["whisperx", "whisperx", "whisperx"] },
  ])("$why", ({ words, retimed, origins }) => {
    const keys = new Set(retimed.map(([start, end]) => wordKey(w("morning", start, end))));
    expect(provenanceOnSave(words, saved, keys).map((x) => x.tokenOrigin)).toEqual(origins);
  });
  it("a retimed later copy of a repeated word is the user's, paired with the saved word at its place, not the first of its text", () => {
    const repeated = [w("the", 0, 0.2, { tokenOrigin: "aligned" }), w("court", 0.2, 0.6, { tokenOrigin: "whisperx" }), w("the", 0.6, 0.8, { tokenOrigin: "whisperx" }), w("end", 0.8, 1, { tokenOrigin: "whisperx" })];
    const retimedLater = repeated.map((x, i) => (i === 2 ? { ...x, start: 0.65 } : x));
    expect(provenanceOnSave(retimedLater, repeated).map((x) => x.tokenOrigin)).toEqual(["aligned", "whisperx", "user", "whisperx"]);
    // the earlier copy refined by an operation of the editor's own keeps the origin it set
    const refinedEarlier = repeated.map((x, i) => (i === 0 ? { ...x, start: 0.05, tokenOrigin: "whisperx" as const } : x));
    expect(provenanceOnSave(refinedEarlier, repeated).map((x) => x.tokenOrigin)).toEqual(["whisperx", "whisperx", "whisperx", "whisperx"]);
    // a word inserted before them shifts positions by one; each "the" still pairs with its own
    const shifted = [w("so", 0, 0.1), ...retimedLater];
    expect(provenanceOnSave(shifted, repeated).map((x) => x.tokenOrigin)).toEqual(["user", "aligned", "whisperx", "user", "whisperx"]);
    // the first "the" deleted and the second retimed in one save: the second now stands at the first's place
    const deletedEarlier = retimedLater.slice(1);
    expect(provenanceOnSave(deletedEarlier, repeated).map((x) => x.tokenOrigin)).toEqual(["whisperx", "user", "whisperx"]);
  });
  it("nothing is marked while nothing was saved", () => {
    expect(provenanceOnSave([w("a", 0, 1)], [])[0].tokenOrigin).toBeUndefined();
  });
});
