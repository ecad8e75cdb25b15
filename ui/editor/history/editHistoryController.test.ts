import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WordsEdit } from "../document/commit";
import { run } from "../document/testWords";
import type { EditorWord } from "../document/words";
import { EditHistoryController } from "./editHistoryController";
import { historyCounterText } from "./historyModel";

const edit: WordsEdit = { editType: "SPEAKER_ASSIGNMENT", description: "Renamed segment to B" };
const loaded = run("A", 3);
let applied: EditorWord[][];
let persisted: { at: number; json: string }[];

function controller(stored: unknown = null, persist: (json: string) => unknown = (json) => persisted.push({ at: Date.now(), json })) {
  return new EditHistoryController(stored, loaded, { applyWords: (words) => applied.push(words), persistHistory: persist });
}
const renamed = (words: readonly EditorWord[], i: number) => words.map((x, j) => (j === i ? { ...x, speaker: "B" } : x));

beforeEach(() => {
  vi.useFakeTimers();
  applied = [];
  persisted = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("edit history at work", () => {
  it("a rename that renamed a channel hands its labels on: after it on commit and redo, before it on undo, also from the stored form", async () => {
    const labels: (string | undefined)[] = [];
    const make = (stored: unknown = null) =>
      new EditHistoryController(stored, loaded, { applyWords: (_words, channelLabels) => labels.push(channelLabels?.map((l) => l.label).join()), persistHistory: (json) => persisted.push({ at: 0, json }) });
    const history = make();
    const channelLabels = { before: [{ index: 0, label: "Judge" }], after: [{ index: 0, label: "Her Honour" }] };
    history.commit(renamed(loaded, 0), { ...edit, meta: { channelLabels } });
    history.commit(renamed(history.current.head, 1), edit);
    history.undo();
    history.undo();
    history.redo();
    expect(labels).toEqual(["Her Honour", undefined, undefined, "Judge", "Her Honour"]);
    await vi.advanceTimersByTimeAsync(2000);
    labels.length = 0;
    const reloaded = make(persisted.at(-1)?.json);
    reloaded.undo();
    expect(labels).toEqual(["Judge"]);
  });

  it("three commits within 2 s persist once, 2000 ms after the last", async () => {
    const history = controller();
    const start = Date.now();
    for (let i = 0; i < 3; i++) {
      history.commit(renamed(history.current.head, i), edit);
      await vi.advanceTimersByTimeAsync(600);
    }
    await vi.advanceTimersByTimeAsync(2000 - 600 - 1);
    expect(persisted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(persisted.map((p) => p.at - start)).toEqual([1200 + 2000]);
    expect(JSON.parse(persisted[0].json)).toMatchObject({ version: 2, undoIndex: 3 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(persisted).toHaveLength(1);
  });

  it("five edits and two undos read 3 / 5 applied; each step applies its whole snapshot", () => {
    const history = controller();
    for (let i = 0; i < 5; i++) history.commit(renamed(history.current.head, i % 3).map((x) => ({ ...x, start: x.start + i })), edit);
    const afterThird = applied[2];
    history.undo();
    expect(history.undo()).toEqual(afterThird);
    expect(historyCounterText(history.current)).toBe("3 / 5 applied");
    expect(applied).toHaveLength(7);
    expect(applied.at(-1)).toEqual(afterThird);
  });

  it("undo and redo at the ends do nothing and apply nothing", () => {
    const history = controller();
    expect([history.undo(), history.redo(), applied.length]).toEqual([null, null, 0]);
    expect(historyCounterText(history.current)).toBe("No edits recorded yet.");
  });

  it("a failed persist is logged and the history stays; leaving within 2 s sends the waiting persist once, at once", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failing = controller(null, () => Promise.reject("disk full"));
    failing.commit(renamed(loaded, 0), edit);
    await vi.advanceTimersByTimeAsync(2000);
    expect(warn).toHaveBeenCalledWith("[tavik:fe] Failed to persist edit history", "disk full");
    expect(failing.current.undoIndex).toBe(1);
    const left = controller();
    left.commit(renamed(loaded, 1), edit);
    left.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(persisted).toHaveLength(1);
    expect(JSON.parse(persisted[0].json)).toMatchObject({ undoIndex: 1 });
    await vi.advanceTimersByTimeAsync(5000);
    left.dispose();
    expect(persisted).toHaveLength(1);
  });
});
