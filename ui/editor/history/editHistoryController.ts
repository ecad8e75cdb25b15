// One transcript's edit history at work: commits, undo and redo apply their words through the
// page, and the stored form is handed on 2000 ms after the last change. No React: the provider
// holds one of these and re-renders when it changes.
import type { ChannelLabel, WordsEdit } from "../document/commit";
import { DelayedWrite } from "../document/pendingWrites";
import type { EditorWord } from "../document/words";
import { commitEdit, type HistoryState, loadHistory, redoEdit, serializeHistory, undoEdit } from "./historyModel";

const PERSIST_DELAY_MS = 2000;

export interface EditHistoryCallbacks {
  /** The page takes these words as its working words (and saves them), and these channel labels when the edit renamed channels. */
  applyWords(words: EditorWord[], channelLabels?: ChannelLabel[]): void;
  /** The page stores the history; a failure leaves the history in memory as it is. */
  persistHistory(json: string): unknown;
}

export class EditHistoryController {
  private state: HistoryState;
  /** The stored form waits for the changes to settle; leaving or closing writes it at once. */
  private readonly persistLater = new DelayedWrite(() => this.persist(), PERSIST_DELAY_MS);
  private readonly listeners = new Set<() => void>();

  constructor(
    storedJson: unknown,
    loadedWords: readonly EditorWord[],
    private readonly callbacks: EditHistoryCallbacks,
  ) {
    this.state = loadHistory(storedJson, loadedWords);
  }

  get current(): HistoryState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  commit(next: EditorWord[], edit: WordsEdit): EditorWord[] {
    return this.change(commitEdit(this.state, next, edit), edit.meta?.channelLabels?.after);
  }

  undo(): EditorWord[] | null {
    const undone = this.state.entries[this.state.undoIndex - 1];
    const next = undoEdit(this.state);
    return next ? this.change(next, undone?.meta?.channelLabels?.before) : null;
  }

  redo(): EditorWord[] | null {
    const redone = this.state.entries[this.state.undoIndex];
    const next = redoEdit(this.state);
    return next ? this.change(next, redone?.meta?.channelLabels?.after) : null;
  }

  /**
   * The provider is going away: a persist still waiting goes out now, as the words' own pending
   * save does, so the stored history's head matches the stored words.
   */
  dispose(): void {
    this.persistLater.flush();
  }

  private change(next: HistoryState, channelLabels?: ChannelLabel[]): EditorWord[] {
    this.state = next;
    const words = [...next.head];
    this.callbacks.applyWords(words, channelLabels);
    this.persistLater.schedule();
    for (const listener of this.listeners) listener();
    return words;
  }

  private persist(): Promise<unknown> {
    return Promise.resolve()
      .then(() => this.callbacks.persistHistory(serializeHistory(this.state)))
      .catch((error) => console.warn("[tavik:fe] Failed to persist edit history", error));
  }
}
