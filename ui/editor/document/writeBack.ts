// Writing the editor's word list back to the store: the latest list 1500 ms after the last change,
// or at once; each word's origin kept or marked the user's (provenance.ts); then the package document sync.
import { rowSends, type Transcript, scheduleTavikDocumentSync } from "../../client";
import type { WordsEdit } from "./commit";
import { clearPending, markPending } from "./pendingWrites";
import { provenanceOnSave, queuesBy } from "./provenance";
import { normalizeEditorWords, parseEditorWords } from "./readWords";
import { TranscriptRowOwner } from "./transcriptRowOwner";
import { journalEntry, replayJournal, storedWordsDigest, type WordsJournal, type WordsJournalEntry } from "./wordsJournal";
import { type EditorWord, isFiniteNumber, joinWords, toEditorWord, wordKey } from "./words";

const WORDS_SAVE_DELAY_MS = 1500;
/** Confirmations made by listening wait at most this long; playback keeps adding to them. */
const CONFIRMATIONS_SAVE_MS = 30_000;

/** @public */
export type SaveState = "idle" | "saving" | "saved" | "error";
export type DocumentSyncState = "idle" | "syncing" | "synced" | "error";

export interface WriteBackStatus {
  saveState: SaveState;
  lastSavedAt: number | null;
  documentSyncState: DocumentSyncState;
  /** Why the last sync failed, as the core said it; only with the "error" state. */
  documentSyncError?: string;
}

export interface WordsWriteBackOptions {
  /** null for a transcript that is not stored (nothing is written). */
  transcriptId: string | null;
  /** The row's owner on the page; the words' writes go through it (a private one when absent). */
  owner?: TranscriptRowOwner;
  /** The current list changed (applied row, scheduled or saved list). */
  onWords?: (words: EditorWord[]) => void;
  onStatus?: (status: WriteBackStatus) => void;
  /** Where each list waiting for its save is journalled at once, so a crash does not take it. */
  journal?: WordsJournal;
  delayMs?: number;
  confirmationsDelayMs?: number;
}

/**
 * One change of the words: whether the history records it, and when the words are stored. Every
 * writer of the words on the page makes its change as one of these (`changeWords`).
 */
export interface WordsChange {
  /** An undo step: the history records it under this kind and description. Without it the change is no step (a tool's result, confirmations, undo itself) and the history carries it into its entries instead. */
  record?: WordsEdit;
  /**
   * "later" (the default): 1500 ms after the last change; "now": at once, resolving true once
   * stored; "listened": confirmations made while listening, at the latest 30 s after the first.
   */
  save?: "later" | "now" | "listened";
  /** With "now": word keys an operation retimed, which keep the origin it gave them. */
  retimed?: ReadonlySet<string>;
  /** With "now": what a failure is logged with. */
  failureLog?: string;
}

/** Told every change of the current list, with its record when the history records it. */
export type WordsConsumer = (words: EditorWord[], record: WordsEdit | null) => void;

/** Runs `run` with the page's next frame (at once after the current task where there are no frames). */
function onNextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 0);
}

/** The row's words with the confirmations of the local list carried onto their unconfirmed twins (by word key). */
function carryOverConfirmations(words: readonly EditorWord[], local: readonly EditorWord[]): EditorWord[] {
  const confirmed = queuesBy(local.filter((w) => w.confirmed), wordKey);
  if (confirmed.size === 0) return words.slice();
  return words.map((w) => {
    const twin = confirmed.get(wordKey(w))?.shift();
    if (!twin || w.confirmed) return w;
    return { ...w, confirmed: true, confirmedAt: twin.confirmedAt, confirmedAs: twin.confirmedAs };
  });
}

export class WordsWriteBack {
  private words: EditorWord[] = [];
  private lastSaved: EditorWord[] = [];
  /**
   * The stored text the page last read or wrote, and its list: a row that carries the same text
   * (each document sync reads the row again) gives that list back instead of a new one, so a long
   * transcript is not parsed and every view built from its words is not built again for nothing.
   */
  private known: { rawJson: string; duration: number | undefined; words: EditorWord[] } | null = null;
  private duration: number | undefined;
  private unreadableStoredWords = false;
  private pending: EditorWord[] | null = null;
  /** The pending list differs from the saved one only by confirmations made while listening. */
  private pendingConfirmationsOnly = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** The list waiting for the running save to end, with everyone who asked for a save meanwhile. */
  private queued: { words: EditorWord[]; failureLog?: string; retimed?: ReadonlySet<string>; waiters: ((written: boolean) => void)[] } | null = null;
  private writing = false;
  private status: WriteBackStatus = { saveState: "idle", lastSavedAt: null, documentSyncState: "idle" };
  private readonly owner: TranscriptRowOwner;
  private readonly listeners = new Set<() => void>();
  private readonly consumers = new Set<WordsConsumer>();
  /** The list as typed in a segment that has not committed it yet; journalled on the next frame. */
  private typed: EditorWord[] | null = null;
  private typedFrameAsked = false;

  constructor(private readonly options: WordsWriteBackOptions) {
    this.owner = options.owner ?? new TranscriptRowOwner(options.transcriptId);
  }

  get currentWords(): EditorWord[] {
    return this.words;
  }

  get currentStatus(): WriteBackStatus {
    return this.status;
  }

  /** Called after every change of the current list or of the status (the page reads both from here). */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * `consumer` is told every change of the current list from now on, before any other listener, as
   * it happens: the edit history, which records the steps and carries the rest into its entries.
   */
  consume(consumer: WordsConsumer): () => void {
    this.consumers.add(consumer);
    return () => this.consumers.delete(consumer);
  }

  /** The one way the page changes the words (see `WordsChange`); resolves true once they are stored or scheduled. */
  changeWords(words: EditorWord[], change: WordsChange = {}): Promise<boolean> {
    const record = change.record ?? null;
    // a segment's commit carries what was typed in it; typing after it drafts anew
    this.typed = null;
    switch (change.save ?? "later") {
      case "now":
        this.cancelPending();
        // the list becomes current as its write begins; a step is recorded now
        if (record) this.setWords(words, record);
        return this.save(words, change.failureLog, change.retimed);
      case "listened":
        this.keepConfirmations(words, record);
        return Promise.resolve(true);
      case "later":
        this.saveLater(words, record);
        return Promise.resolve(true);
    }
  }

  /**
   * Reads the row's words: they become the current and the last saved list. While an edit is not
   * yet written the row carries older words, so the local ones stay and the pending save goes out
   * at once.
   */
  applyRow(row: Transcript): EditorWord[] {
    const duration = isFiniteNumber(row.duration) && row.duration > 0 ? row.duration : undefined;
    const { words, unreadable } = this.readWords(row, duration);
    this.duration = duration;
    this.unreadableStoredWords = unreadable;
    if (this.pending !== null && this.pendingConfirmationsOnly && !this.writing) {
      // the row may carry newer words from elsewhere: they stay, with the listened confirmations on them
      const carried = carryOverConfirmations(words, this.words);
      this.lastSaved = words;
      this.pending = carried;
      this.setWords(carried);
      return carried;
    }
    if (this.hasUnsavedEdit) {
      void this.flush();
      return this.words;
    }
    this.lastSaved = words;
    this.setWords(words);
    return words;
  }

  private readWords(row: Transcript, duration: number | undefined): { words: EditorWord[]; unreadable: boolean } {
    const known = this.known;
    if (known && typeof row.rawJson === "string" && row.rawJson === known.rawJson && duration === known.duration) return { words: known.words, unreadable: false };
    const parsed = parseEditorWords(row);
    this.known = typeof row.rawJson === "string" && !parsed.unreadable ? { rawJson: row.rawJson, duration, words: parsed.words } : null;
    return parsed;
  }

  /** The list becomes current; the latest one is saved `delayMs` after the last call. */
  private saveLater(words: EditorWord[], record: WordsEdit | null): void {
    this.setWords(words, record);
    this.pending = words;
    this.pendingConfirmationsOnly = false;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.startTimer(this.options.delayMs ?? WORDS_SAVE_DELAY_MS);
    this.journalUnsaved();
  }

  /**
   * The list a journal entry makes of the stored words, when the page holds no edit of its own and
   * the stored words are the ones the entry was made against; else null.
   */
  replayJournal(entry: WordsJournalEntry): EditorWord[] | null {
    if (this.hasUnsavedEdit || !this.known) return null;
    return replayJournal(entry, storedWordsDigest(this.known.rawJson), this.lastSaved);
  }

  /**
   * The words as they read with a segment's text as typed, before its commit makes them a change:
   * journalled once a frame, so a crash takes at most the last frame's typing. Nothing else
   * changes: the commit that follows is the change.
   */
  journalTyping(words: EditorWord[]): void {
    if (!this.options.journal) return;
    this.typed = words;
    if (this.typedFrameAsked) return;
    this.typedFrameAsked = true;
    onNextFrame(() => {
      this.typedFrameAsked = false;
      this.journalUnsaved();
    });
  }

  /** The newest list that is not stored yet goes to the journal, or the journal is cleared when every list is stored. */
  private journalUnsaved(): void {
    const journal = this.options.journal;
    if (!journal) return;
    const next = this.typed ?? this.pending ?? this.queued?.words;
    if (!next) return journal.record(null);
    // without a readable stored text there is nothing an entry could apply to
    if (this.known) journal.record(journalEntry(storedWordsDigest(this.known.rawJson), this.lastSaved, next));
  }

  /**
   * A list that adds confirmations made while listening: current at once and saved as a pending
   * save without a history entry, at the latest `CONFIRMATIONS_SAVE_MS` after the first unsaved
   * one (further confirmations do not push the save back), or with the next edit or flush.
   */
  private keepConfirmations(words: EditorWord[], record: WordsEdit | null): void {
    this.setWords(words, record);
    const editWaiting = this.pending !== null && !this.pendingConfirmationsOnly;
    this.pending = words;
    if (editWaiting) return;
    this.pendingConfirmationsOnly = true;
    if (this.timer === undefined) this.startTimer(this.options.confirmationsDelayMs ?? CONFIRMATIONS_SAVE_MS);
  }

  private startTimer(ms: number): void {
    markPending(this, () => this.flush());
    this.timer = setTimeout(() => {
      this.timer = undefined;
      clearPending(this);
      const next = this.pending;
      this.pending = null;
      this.pendingConfirmationsOnly = false;
      if (next) void this.save(next);
    }, ms);
  }

  /** Saves the pending list at once when it holds only listened confirmations (playback stopped). */
  flushConfirmations(): Promise<unknown> {
    return this.pendingConfirmationsOnly ? this.flush() : Promise.resolve();
  }

  /** Saves a pending list at once (the page is going away, or a new row arrives). */
  flush(): Promise<unknown> {
    const next = this.pending;
    this.cancelPending();
    return next ? this.save(next) : Promise.resolve();
  }

  get hasPendingSave(): boolean {
    return this.pending !== null;
  }

  /** An edit is scheduled, waiting or being written. */
  private get hasUnsavedEdit(): boolean {
    return this.pending !== null || this.writing;
  }

  setDocumentSyncState(documentSyncState: DocumentSyncState, error?: string): void {
    this.setStatus({ documentSyncState, documentSyncError: documentSyncState === "error" ? error : undefined });
  }

  private cancelPending(): void {
    clearPending(this);
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.pending = null;
    this.pendingConfirmationsOnly = false;
  }

  /**
   * One save at a time: a request during a save waits, and of the lists that waited only the newest
   * is written, so the store ends with the list asked for last.
   */
  private save(input: EditorWord[], failureLog?: string, retimed?: ReadonlySet<string>): Promise<boolean> {
    const done = new Promise<boolean>((resolve) => {
      if (this.queued) {
        this.queued.words = input;
        this.queued.failureLog = failureLog;
        this.queued.retimed = retimed;
        this.queued.waiters.push(resolve);
      } else this.queued = { words: input, failureLog, retimed, waiters: [resolve] };
    });
    if (!this.writing) void this.drain();
    return done;
  }

  private async drain(): Promise<void> {
    this.writing = true;
    while (this.queued) {
      const { words, failureLog, retimed, waiters } = this.queued;
      this.queued = null;
      const written = await this.write(words, failureLog, retimed);
      for (const resolve of waiters) resolve(written);
    }
    this.writing = false;
  }

  private async write(input: EditorWord[], failureLog = "Failed to save words", retimed?: ReadonlySet<string>): Promise<boolean> {
    this.setStatus({ saveState: "saving" });
    try {
      // stored words this reader could not read would be lost by any save over them
      if (this.unreadableStoredWords) throw new Error("the stored words could not be read, so they are not overwritten");
      const words = provenanceOnSave(normalizeEditorWords(input, this.duration), this.lastSaved, retimed);
      this.setWords(words);
      const id = this.options.transcriptId;
      if (id) {
        const text = joinWords(words);
        const rawJson = JSON.stringify(words.map((w) => toEditorWord({ ...w })));
        await this.owner.write({ fullText: text, rawJson, renderedText: text }, () => rowSends.data(id, text, rawJson, text));
        this.known = { rawJson, duration: this.duration, words };
        // a refused request sends no outcome event, so the refusal itself ends the "syncing"
        scheduleTavikDocumentSync(id, undefined, (refusal) => this.setDocumentSyncState("error", String(refusal)));
        this.setDocumentSyncState("syncing");
      }
      this.lastSaved = words;
      this.setStatus({ saveState: "saved", lastSavedAt: Date.now() });
      this.journalUnsaved();
      return true;
    } catch (error) {
      console.error(failureLog, error);
      this.setStatus({ saveState: "error" });
      return false;
    }
  }

  private setWords(words: EditorWord[], record: WordsEdit | null = null): void {
    // a recorded step is recorded even when it changes nothing
    if (words === this.words && !record) return;
    this.words = words;
    for (const consumer of [...this.consumers]) consumer(words, record);
    this.options.onWords?.(words);
    this.notify();
  }

  private setStatus(patch: Partial<WriteBackStatus>): void {
    this.status = { ...this.status, ...patch };
    this.options.onStatus?.(this.status);
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
