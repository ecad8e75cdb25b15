import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditHistoryController } from "../history/editHistoryController";
import { DelayedWrite, flushPendingWrites } from "./pendingWrites";
import { run } from "./testWords";
import { WordsWriteBack } from "./writeBack";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("writing every pending change at once", () => {
  it("a delayed write goes out after its delay, or at once when flushed, and only once", async () => {
    const written: number[] = [];
    const start = Date.now();
    const autosave = new DelayedWrite(() => written.push(Date.now() - start), 800);
    autosave.schedule();
    await vi.advanceTimersByTimeAsync(500);
    autosave.schedule();
    await vi.advanceTimersByTimeAsync(800);
    expect(written).toEqual([1300]);
    autosave.schedule();
    await flushPendingWrites();
    autosave.flush();
    await vi.advanceTimersByTimeAsync(5000);
    expect(written).toEqual([1300, 1300]);
    expect(autosave.isPending).toBe(false);
  });

  it("typing that becomes words, words a history entry: one flush writes them all and waits for the writes", async () => {
    const stored: string[] = [];
    let finishSave: () => void = () => {};
    const words = new WordsWriteBack({ transcriptId: null });
    words.applyRow({ id: "", rawJson: JSON.stringify(run("A", 2)) });
    new EditHistoryController(words, () => stored.push("history")).load(null);
    // the segment editor's typing, not yet committed when the window closes
    const typing = new DelayedWrite(() => words.changeWords(run("B", 2), { record: { editType: "TEXT_CORRECTION", description: "typed" } }), 400);
    typing.schedule();
    // a words save that the store answers late
    const slowSave = new DelayedWrite(() => new Promise<void>((resolve) => (finishSave = () => (stored.push("slow"), resolve()))), 1500);
    slowSave.schedule();
    let settled = false;
    const flushed = flushPendingWrites().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(words.hasPendingSave).toBe(false);
    expect(words.currentWords.map((w) => w.speaker)).toEqual(["B", "B"]);
    expect(stored).toEqual(["history"]);
    expect(settled).toBe(false);
    finishSave();
    await flushed;
    expect(stored).toEqual(["history", "slow"]);
    // nothing was left on a timer
    await vi.advanceTimersByTimeAsync(10_000);
    expect(stored).toEqual(["history", "slow"]);
  });

  it("a write that throws is logged and the others still go out", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const written: string[] = [];
    const broken = new DelayedWrite(() => {
      throw new Error("refused");
    }, 100);
    const fine = new DelayedWrite(() => written.push("notes"), 100);
    broken.schedule();
    fine.schedule();
    await flushPendingWrites();
    expect(written).toEqual(["notes"]);
    expect(error).toHaveBeenCalled();
  });
});
