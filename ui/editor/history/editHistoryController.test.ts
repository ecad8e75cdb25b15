import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChannelLabel, WordsEdit } from "../document/commit";
import { flushPendingWrites } from "../document/pendingWrites";
import { run } from "../document/testWords";
import { WordsWriteBack } from "../document/writeBack";
import type { EditorWord } from "../document/words";
import { EditHistoryController } from "./editHistoryController";
import { historyCounterText } from "./historyModel";

const edit: WordsEdit = { editType: "SPEAKER_ASSIGNMENT", description: "Renamed segment to B" };
const loaded = run("A", 3);
let applied: EditorWord[][];
let persisted: { at: number; json: string }[];

/** A history over the page's words as loaded; `applied` collects what undo and redo put in place. */
function controller(stored: unknown = null, persist: (json: string) => unknown = (json) => persisted.push({ at: Date.now(), json }), onLabels?: (labels: ChannelLabel[]) => void) {
  const words = new WordsWriteBack({ transcriptId: null });
  words.applyRow({ id: "", rawJson: JSON.stringify(loaded) });
  const history = new EditHistoryController(words, persist);
  history.load(stored);
  if (onLabels) history.takeChannelLabels(onLabels);
  const [undo, redo] = [history.undo.bind(history), history.redo.bind(history)];
  const record = (words: EditorWord[] | null) => (words && applied.push(words), words);
  return Object.assign(history, {
    commit: (next: EditorWord[], edit: WordsEdit) => void words.changeWords(next, { record: edit }),
    undo: () => record(undo()),
    redo: () => record(redo()),
  });
}
const renamed = (words: readonly EditorWord[], i: number) => words.map((x, j) => (j === i ? { ...x, speaker: "B" } : x));

beforeEach(async () => {
  // a persist an earlier case left waiting is not this case's
  await flushPendingWrites();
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
    const make = (stored: unknown = null) => controller(stored, (json) => persisted.push({ at: 0, json }), (channelLabels) => labels.push(channelLabels.map((l) => l.label).join()));
    const history = make();
    const channelLabels = { before: [{ index: 0, label: "Judge" }], after: [{ index: 0, label: "Her Honour" }] };
    history.commit(renamed(loaded, 0), { ...edit, meta: { channelLabels } });
    history.commit(renamed(history.current.head, 1), edit);
    history.undo();
    history.undo();
    history.redo();
    expect(labels).toEqual(["Her Honour", "Judge", "Her Honour"]);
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
    const afters: EditorWord[][] = [];
    for (let i = 0; i < 5; i++) {
      afters.push(renamed(history.current.head, i % 3).map((x) => ({ ...x, start: x.start + i })));
      history.commit(afters[i], edit);
    }
    history.undo();
    expect(history.undo()).toEqual(afters[2]);
    expect(historyCounterText(history.current)).toBe("3 / 5 applied");
    expect(applied).toHaveLength(2);
  });

  it("undo and redo at the ends do nothing and apply nothing", () => {
    const history = controller();
    expect([history.undo(), history.redo(), applied.length]).toEqual([null, null, 0]);
    expect(historyCounterText(history.current)).toBe("No edits recorded yet.");
  });

  it("a failed persist is logged and the history stays; the page's flush within 2 s sends the waiting persist once, at once", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failing = controller(null, () => Promise.reject("disk full"));
    failing.commit(renamed(loaded, 0), edit);
    await vi.advanceTimersByTimeAsync(2000);
    expect(warn).toHaveBeenCalledWith("[tavik:fe] Failed to persist edit history", "disk full");
    expect(failing.current.undoIndex).toBe(1);
    const left = controller();
    left.commit(renamed(loaded, 1), edit);
    await flushPendingWrites();
    expect(persisted).toHaveLength(1);
    expect(JSON.parse(persisted[0].json)).toMatchObject({ undoIndex: 1 });
    await vi.advanceTimersByTimeAsync(5000);
    await flushPendingWrites();
    expect(persisted).toHaveLength(1);
  });
});
