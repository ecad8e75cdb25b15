// The review-metadata record every review write of the editor sends: the patch's keys, and for
// every other key the latest value the page holds, so no write carries an older value than the
// store has.
import { type ReviewMetadataPatch, scheduleTavikDocumentSync, type Transcript, updateTranscriptReviewMetadata } from "../client";
import { parseNotesJson } from "../alignment/notes";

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

/**
 * The page's review-metadata writes for one transcript. It holds the page's copy of the row and
 * takes every value it writes into it, so a later write never sends an older value than the store
 * has; a transcript that is not stored (the browser sample) writes nothing.
 */
export class ReviewMetadataWriter {
  private row: Transcript;
  readonly values: PageReviewValues = {};

  constructor(
    private readonly transcriptId: string | null,
    row: Transcript = { id: transcriptId ?? "" },
  ) {
    this.row = row;
  }

  /** The row as the page last applied it, with the values written since. */
  get currentRow(): Transcript {
    return this.row;
  }

  adoptRow(row: Transcript): void {
    this.row = row;
  }

  async write(patch: ReviewMetadataPatch, options: ReviewWriteOptions = {}): Promise<void> {
    if (!this.transcriptId) return;
    const payload = buildReviewMetadataPayload(this.row, patch, this.values);
    // a cleared start travels as the empty text, which the store keeps as no start
    const sent = "scheduledStartAt" in patch && patch.scheduledStartAt === null ? { ...payload, scheduledStartAt: "" } : payload;
    try {
      await updateTranscriptReviewMetadata(this.transcriptId, sent);
      this.row = { ...this.row, ...payload };
      if (options.syncDocument) scheduleTavikDocumentSync(this.transcriptId);
    } catch (error) {
      if (options.failureLog === undefined) throw error;
      console.warn(options.failureLog, error);
    }
  }

  /** A new start (null clears it): the row copy takes it at once, then the store. */
  setScheduledStartAt(value: string | null): Promise<void> {
    this.row = { ...this.row, scheduledStartAt: value };
    return this.write({ scheduledStartAt: value }, { syncDocument: true, failureLog: "Failed to persist scheduledStartAt" });
  }

  dismissStartTimeDetection(): Promise<void> {
    this.values.startTimeDetectionDismissed = true;
    return this.write({ notesJson: pageNotesJson(this.row, this.values) }, { syncDocument: true, failureLog: "Failed to persist start time dismiss" });
  }
}
