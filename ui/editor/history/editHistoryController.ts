// One transcript's edit history at work. It lives as long as the page's store, not as long as any
// component, and consumes every change of the words from the store (`WordsWriteBack.consume`): a
// change the writer marks as a step is recorded, any other is carried into the entries, so an undo
// takes back its own step only. Undo and redo change the words through the same store, as steps it
// does not record (the history already holds them). The stored form is handed on 2000 ms after the
// last step, or at once when the page's pending writes are flushed (leaving, closing, quitting):
// a step committed while the page unmounts still reaches the history and the stored form.
// No React: the provider shows it and re-renders when it changes.
import type { ChannelLabel, WordsEdit } from "../document/commit";
import { DelayedWrite } from "../document/pendingWrites";
import type { WordsChange, WordsConsumer } from "../document/writeBack";
import type { EditorWord } from "../document/words";
import { commitEdit, type HistoryState, loadHistory, rebaseHistory, redoEdit, serializeHistory, undoEdit } from "./historyModel";

const PERSIST_DELAY_MS = 2000;
const NOT_LOADED: HistoryState = { baselineWords: [], entries: [], undoIndex: 0, head: [] };

/** The page's words as the history reads and changes them. */
export interface HistoryWords {
  readonly currentWords: EditorWord[];
  consume(consumer: WordsConsumer): () => void;
  changeWords(words: EditorWord[], change?: WordsChange): unknown;
}

export class EditHistoryController {
  /** null until the stored history is loaded with the first row. */
  private state: HistoryState | null = null;
  /** The stored form waits for the changes to settle; leaving or closing writes it at once. */
  private readonly persistLater = new DelayedWrite(() => this.persist(), PERSIST_DELAY_MS);
  private readonly listeners = new Set<() => void>();
  private channelLabelsTarget: ((labels: ChannelLabel[]) => void) | undefined;

  /** `persistHistory` stores the history's text; a failure leaves the history in memory as it is. */
  constructor(
    private readonly words: HistoryWords,
    private readonly persistHistory: (json: string) => unknown,
  ) {
    words.consume((next, record) => this.take(next, record));
  }

  /** Loads the stored history over the words as they are now (the stored ones), carried onto them when it was stored before them. */
  load(storedJson: unknown): void {
    this.state = loadHistory(storedJson, this.words.currentWords);
    this.notify();
  }

  get current(): HistoryState {
    return this.state ?? NOT_LOADED;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Where the channel labels of an undone or redone rename go (the page's channel list); the returned function stops it. */
  takeChannelLabels(target: (labels: ChannelLabel[]) => void): () => void {
    this.channelLabelsTarget = target;
    return () => {
      if (this.channelLabelsTarget === target) this.channelLabelsTarget = undefined;
    };
  }

  undo(): EditorWord[] | null {
    if (!this.state) return null;
    const undone = this.state.entries[this.state.undoIndex - 1];
    const next = undoEdit(this.state);
    return next ? this.step(next, undone?.meta?.channelLabels?.before) : null;
  }

  redo(): EditorWord[] | null {
    if (!this.state) return null;
    const redone = this.state.entries[this.state.undoIndex];
    const next = redoEdit(this.state);
    return next ? this.step(next, redone?.meta?.channelLabels?.after) : null;
  }

  /** A change of the words: a step is recorded, any other carried into the entries. */
  private take(words: EditorWord[], record: WordsEdit | null): void {
    if (!this.state) return;
    if (!record) {
      // undo's and redo's own changes leave the history as it is: their words are its head
      const rebased = rebaseHistory(this.state, words);
      if (rebased !== this.state) {
        this.state = rebased;
        this.notify();
      }
      return;
    }
    this.state = commitEdit(this.state, words, record);
    const labels = record.meta?.channelLabels?.after;
    if (labels) this.channelLabelsTarget?.(labels);
    this.changed();
  }

  private step(next: HistoryState, channelLabels?: ChannelLabel[]): EditorWord[] {
    this.state = next;
    const words = [...next.head];
    if (channelLabels) this.channelLabelsTarget?.(channelLabels);
    this.words.changeWords(words);
    this.changed();
    return words;
  }

  private changed(): void {
    this.persistLater.schedule();
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private persist(): Promise<unknown> {
    const state = this.state;
    if (!state) return Promise.resolve();
    return Promise.resolve()
      .then(() => this.persistHistory(serializeHistory(state)))
      .catch((error) => console.warn("[tavik:fe] Failed to persist edit history", error));
  }
}
