// The review-metadata record every review write of the editor sends: the patch's keys, and for
// every other key the latest value the page holds, so no write carries an older value than the
// store has.
import { REVIEW_METADATA_FIELDS, type ReviewMetadataPatch, rowSends, scheduleTavikDocumentSync, type Transcript } from "../../client";
import { parseNotesJson } from "../../alignment/notes";
import type { TranscriptRowOwner } from "./transcriptRowOwner";

export interface PageReviewValues {
  /** The "Log Notes" text of this visit; undefined keeps the stored one. */
  sessionSummary?: string;
  startTimeDetectionDismissed?: boolean;
}

export interface ReviewRecord {
  caseTitle: string | null;
  scheduledStartAt: string | null;
  reviewerStatus: string | null;
  progressPercent: number | null;
  notesJson: string;
  selectionHistoryJson: string | null;
  checkpointsJson: string | null;
  editHistoryJson: string | null;
}
/** The record's fields that hold whole histories. */
const HISTORY_FIELDS = ["editHistoryJson", "selectionHistoryJson"] as const;
type TextField = "caseTitle" | "reviewerStatus" | "selectionHistoryJson" | "checkpointsJson" | "editHistoryJson";

const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** The notes object with the page's own two keys set from this visit, else from the stored notes. */
function pageNotesJson(row: Transcript, values: PageReviewValues): string {
  const notes = parseNotesJson(textOrNull(row.notesJson ?? row.notes_json));
  const summary = values.sessionSummary ?? notes.proofreaderSummary;
  if (typeof summary === "string") notes.proofreaderSummary = summary;
  const dismissed = values.startTimeDetectionDismissed ?? notes.startTimeDetectionDismissed === true;
  if (dismissed) notes.startTimeDetectionDismissed = true;
  else delete notes.startTimeDetectionDismissed;
  return JSON.stringify(notes);
}

export function buildReviewMetadataPayload(row: Transcript, patch: ReviewMetadataPatch, values: PageReviewValues = {}): ReviewRecord {
  const given = (key: TextField) => {
    const value = patch[key];
    return value !== undefined && value !== null ? String(value) : textOrNull(row[key]);
  };
  const storedPercent = typeof row.progressPercent === "number" && !Number.isNaN(row.progressPercent) ? row.progressPercent : null;
  const percent = patch.progressPercent;
  const notes = patch.notesJson;
  return {
    caseTitle: given("caseTitle"),
    scheduledStartAt: "scheduledStartAt" in patch ? textOrNull(patch.scheduledStartAt) : textOrNull(row.scheduledStartAt),
    reviewerStatus: given("reviewerStatus"),
    // a patched percent that is not a number falls back to the stored one; null clears it
    progressPercent: !("progressPercent" in patch) ? storedPercent : typeof percent === "number" ? (Number.isNaN(percent) ? storedPercent : percent) : null,
    notesJson: notes !== undefined && notes !== null ? String(notes) : pageNotesJson(row, values),
    selectionHistoryJson: given("selectionHistoryJson"),
    checkpointsJson: given("checkpointsJson"),
    editHistoryJson: given("editHistoryJson"),
  };
}

export interface ReviewWriteOptions {
  /** Schedule the package document sync once the write went through. */
  syncDocument?: boolean;
  /** Logged with the error when the write fails; without it the failure passes to the caller. */
  failureLog?: string;
}

/** The row fields a patch sets on the page's copy before it is sent (null keeps the stored text). */
function patchChanges(patch: ReviewMetadataPatch): Partial<Transcript> {
  const changes: Partial<Transcript> = {};
  for (const [field, value] of Object.entries(patch)) {
    if (field === "scheduledStartAt") changes.scheduledStartAt = value === "" ? null : value;
    else if (field === "progressPercent") {
      if (value === null || (typeof value === "number" && !Number.isNaN(value))) changes.progressPercent = value;
    } else if (value !== undefined && value !== null) changes[field] = String(value);
  }
  return changes;
}

/**
 * The page's review-metadata writes for one transcript, through the row's owner: a write's fields
 * join the page's copy at once and the record sent is built from the copy when the write's turn
 * comes, so no write carries an older value than the page holds; a transcript that is not stored
 * (the browser sample) keeps its changes on the page and sends nothing.
 */
export class ReviewMetadataWriter {
  /** The page's drafts of the notes' own keys: replaced, never changed in place, on every change. */
  private drafts: PageReviewValues = {};
  /** The start this visit set (the detection's or the user's): a row that carries it dismisses nothing. */
  private startSetHere: string | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly owner: TranscriptRowOwner) {}

  /** This visit's notes summary and dismissal, as the page shows them and the next write sends them. */
  get values(): PageReviewValues {
    return this.drafts;
  }

  /** Called after every change of the drafts. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * A row read or merged: its summary becomes the page's (the copy keeps typed notes that are not
   * stored yet, so it is the page's own then) and a stored dismissal stays. A start set before this
   * visit leaves nothing to detect, so it dismisses the detection too; the start this visit set
   * does not (a read that follows it would otherwise hide its notice and store a dismissal the
   * user never made).
   */
  takeRow(state: { sessionSummary: string | undefined; startTimeDetectionDismissed: boolean; scheduledStartAt?: string }): void {
    const next: PageReviewValues = { ...this.drafts };
    if (state.sessionSummary !== undefined) next.sessionSummary = state.sessionSummary;
    const startFromElsewhere = state.scheduledStartAt !== undefined && state.scheduledStartAt !== this.startSetHere;
    if (state.startTimeDetectionDismissed || startFromElsewhere) next.startTimeDetectionDismissed = true;
    this.change(next);
  }

  /** Typed notes join the page's copy at once (unsaved until a write stores them), so no read takes them back. */
  setSessionSummary(sessionSummary: string | undefined): void {
    this.change({ ...this.drafts, sessionSummary });
    this.owner.draft({ notesJson: this.pageNotes() });
  }

  private change(next: PageReviewValues): void {
    if (next.sessionSummary === this.drafts.sessionSummary && next.startTimeDetectionDismissed === this.drafts.startTimeDetectionDismissed) return;
    this.drafts = next;
    for (const listener of [...this.listeners]) listener();
  }

  /** The row as the page holds it, with every change made since it was read. */
  get currentRow(): Transcript {
    return this.owner.row;
  }

  /** The notes with this visit's summary and dismissal, as the next write would send them. */
  pageNotes(): string {
    return pageNotesJson(this.owner.row, this.values);
  }

  async write(patch: ReviewMetadataPatch, options: ReviewWriteOptions = {}): Promise<void> {
    const id = this.owner.transcriptId;
    const changes = patchChanges(patch);
    if (changes.notesJson === undefined) changes.notesJson = this.pageNotes();
    // the browser sample keeps the changes in the page's copy, which its views read, and sends nothing
    if (!id) return this.owner.write(changes, async () => undefined);
    const send = async (row: Transcript) => {
      const payload = buildReviewMetadataPayload(row, {}, {});
      // the histories grow with the transcript (megabytes for a long one): each travels only while
      // the page holds a change of it that the store lacks; null keeps the stored one
      for (const field of HISTORY_FIELDS) if (!this.owner.isUnsaved(field)) payload[field] = null;
      // a cleared start travels as the empty text, which the store keeps as no start
      const cleared = "scheduledStartAt" in patch && patch.scheduledStartAt === null;
      await rowSends.reviewMetadata(id, cleared ? { ...payload, scheduledStartAt: "" } : payload);
    };
    try {
      // a write sends every field of the record, from the page's copy
      await this.owner.write(changes, send, REVIEW_METADATA_FIELDS);
      if (options.syncDocument) scheduleTavikDocumentSync(id);
    } catch (error) {
      if (options.failureLog === undefined) throw error;
      console.warn(options.failureLog, error);
    }
  }

  /** A new start (null clears it): the row copy takes it at once, then the store. */
  setScheduledStartAt(value: string | null): Promise<void> {
    this.startSetHere = value;
    return this.write({ scheduledStartAt: value }, { syncDocument: true, failureLog: "Failed to persist scheduledStartAt" });
  }

  dismissStartTimeDetection(): Promise<void> {
    this.change({ ...this.drafts, startTimeDetectionDismissed: true });
    return this.write({ notesJson: this.pageNotes() }, { syncDocument: true, failureLog: "Failed to persist start time dismiss" });
  }
}
