// The one owner of a transcript row on the editor page. Every writer of the row (the words, the
// review metadata and notes, checkpoints, channel settings) goes through it:
// - a write's changes join the page's copy at once, before anything is sent, so a writer that
//   comes next builds on them and never on an older copy;
// - the row's writes go out one after another, each built from the copy as it is when its turn
//   comes (`send` receives it), so two writers of one record never erase each other;
// - a read merges into the copy by field: a field whose page value was not yet stored when the read
//   began keeps the page's value (the core runs commands side by side, so a read sent while a write
//   is out may be answered from before that write), and a column the read does not carry keeps what
//   the page holds.
//
// Read after write: two mechanisms, one case each. The client's `writeTranscriptRow` holds back
// every read of the row that is sent while one of the row's writes is out (asked for and not yet
// settled, queued here included), and serves no cached row meanwhile: it covers a read that starts
// after a write, from this page or from a page that opens the transcript again. The merge by field
// here covers a read that was already out when the page changed a field (a poll, a sync's reload):
// the change is newer than anything that read can carry. Each write is registered once, here, from
// the moment it is asked for; its `send` uses the client's bare commands (`rowSends`), which
// register nothing again. A send never reads its own row: the read would wait for the very write
// that runs it, and neither would ever end.
import { HEAVY_BLOB_FIELDS, type Transcript, writeTranscriptRow } from "../../client";

export type RowChanges = Partial<Transcript>;

export interface RowReadOptions {
  /**
   * Fields the read leaves empty by design (the editor row leaves the heavy columns null): an
   * empty value there keeps the page's, a filled one is taken.
   */
  lacks?: readonly string[];
}

/** The columns the editor row leaves empty; only the heavy-columns reply carries them. */
export const EDITOR_ROW_LACKS: readonly string[] = HEAVY_BLOB_FIELDS;

type RowListener = (row: Transcript) => void;

/** What the store held of the page's changes when a read began: per field, the last change a settled write stored. */
export type ReadStart = ReadonlyMap<string, number>;
/** The start of a read made before the page wrote anything (the row's first read). */
export const BEFORE_ANY_WRITE: ReadStart = new Map();

export class TranscriptRowOwner {
  private current: Transcript;
  /** Raised by every local change; a field remembers the count of its last change. */
  private changeCount = 0;
  private readonly changedAt = new Map<string, number>();
  /** Per field, the last change count that a settled write stored. */
  private readonly storedAt = new Map<string, number>();
  private tail: Promise<unknown> = Promise.resolve();
  private readonly listeners = new Set<RowListener>();

  /** `transcriptId` null: a transcript that is not stored (the browser sample); nothing is sent. */
  constructor(
    readonly transcriptId: string | null,
    row: Transcript = { id: transcriptId ?? "" },
  ) {
    this.current = row;
  }

  /** The page's copy: the last read merged with every change made since. */
  get row(): Transcript {
    return this.current;
  }

  /** Called with the new copy after every write's changes and every merged read. */
  subscribe(listener: RowListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** A field was changed on the page and no settled write has stored that change yet. */
  isUnsaved(field: string): boolean {
    return (this.changedAt.get(field) ?? 0) > (this.storedAt.get(field) ?? 0);
  }

  /**
   * A change the page holds before any write is due (typing that an autosave will send): it joins
   * the copy and counts as unsaved, so reads keep it, and the listeners are told, as for any
   * change of the copy (a reader of the copy never holds one its store has replaced untold).
   */
  draft(changes: RowChanges): void {
    this.apply(changes);
    this.notify();
  }

  /**
   * One write of the row. `changes` join the copy now; `send` runs once every earlier write of the
   * row has settled, with the copy as it is then. When it succeeds, the fields of `changes` (and
   * `covers`: fields whose current value `send` also stored) count as stored up to the changes
   * made before it ran. A refusal reaches the caller and leaves the changes in the copy, unsaved.
   */
  write<T>(changes: RowChanges, send: (row: Transcript) => Promise<T>, covers: readonly string[] = []): Promise<T> {
    this.apply(changes);
    this.notify();
    const fields = [...Object.keys(changes), ...covers];
    const queued = () =>
      this.tail.then(async () => {
        const sentAt = this.changeCount;
        const result = await send(this.current);
        for (const field of fields) this.storedAt.set(field, Math.max(this.storedAt.get(field) ?? 0, sentAt));
        return result;
      });
    // reads of the row wait for it from now, while it still waits for its turn: a page that opens
    // the transcript again meanwhile reads what this page stores last
    const run = this.transcriptId === null ? queued() : writeTranscriptRow(this.transcriptId, queued);
    this.tail = run.catch(() => undefined);
    return run;
  }

  /** Resolves once every write asked for so far has settled. */
  settled(): Promise<void> {
    return this.tail.then(() => undefined);
  }

  /**
   * Reads the row with `fetch` and merges it into the copy (see the file's head); resolves to the
   * merged copy, or null when the row is gone (the copy stays).
   */
  async read(fetch: () => Promise<Transcript | null>, options: RowReadOptions = {}): Promise<Transcript | null> {
    const began = this.readStart();
    const read = await fetch();
    if (!read) return null;
    return this.merge(read, began, options);
  }

  /** Merges a row whose read began at `began` (by default now: a read that began after every settled write). */
  merge(read: Transcript, began: ReadStart = this.readStart(), { lacks = [] }: RowReadOptions = {}): Transcript {
    const merged: Transcript = { ...this.current };
    let changed = false;
    for (const [field, value] of Object.entries(read)) {
      // the read cannot carry a change that no settled write had stored when it began
      if ((this.changedAt.get(field) ?? 0) > (began.get(field) ?? 0)) continue;
      if (value == null && lacks.includes(field) && merged[field] != null) continue;
      changed ||= merged[field] !== value;
      merged[field] = value;
    }
    // a read that changes nothing keeps the copy and tells no one
    if (!changed) return this.current;
    this.current = merged;
    this.notify();
    return merged;
  }

  private readStart(): ReadStart {
    return new Map(this.storedAt);
  }

  private apply(changes: RowChanges): void {
    const at = ++this.changeCount;
    for (const field of Object.keys(changes)) this.changedAt.set(field, at);
    this.current = { ...this.current, ...changes };
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(this.current);
  }
}
