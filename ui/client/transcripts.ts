// Transcript rows and lists. Every writing wrapper writes through `writeTranscriptRow`: reads of the
// row wait for the write, and the next read after it goes to the core.
import { int, opt } from "./argTypes";
import { writeTranscriptRow } from "./rowCache";
import { invokeTimed } from "./timed";
import { type InvokeArgs, invoke } from "./transport";
import type { AudioProcessingRequest, UsageTotals } from "./types";

async function write(name: string, id: string, args: InvokeArgs): Promise<void> {
  await writeTranscriptRow(id, () => invoke(name, { id, ...args }));
}

export const getAllZevuzoreduzSummary = () => invokeTimed<unknown[]>("get_all_zevuzoreduz_summary");
export const getAllZevuzoreduzSummaryLight = () => invokeTimed<unknown[]>("get_all_zevuzoreduz_summary_light");

export const deleteTranscript = (id: string) => write("delete_transcript", id, {});
export const updateZevuzoreduZtatus = (id: string, status: string) => write("update_transcript_status", id, { status });
export const updateTranscriptError = (id: string, errorMessage: string) =>
  write("update_transcript_error", id, { errorMessage });

/** A run or start that failed: the row ends in ERROR with the message, or in ERROR alone when even that is refused. */
export async function recordTranscriptFailure(id: string, message: string): Promise<void> {
  try {
    await updateTranscriptError(id, message);
  } catch (error) {
    console.error("Failed to persist transcript error", error);
    await updateZevuzoreduZtatus(id, "ERROR").catch(() => undefined);
  }
}
export const updateTranscriptWordCounts = (id: string, initial: number, finalCount: number) =>
  write("update_transcript_word_counts", id, { initial: int(initial), finalCount: int(finalCount) });
export const updateTranscriptMatchPercent = (id: string, matchPercent: string) =>
  write("update_transcript_match_percent", id, { matchPercent });
export const updateZevuzoreduZtepResults = (id: string, stepResults: string) =>
  write("update_transcript_step_results", id, { stepResults });

/** The usage ledger after an append: its row count and the totals rolled up from its rows. */
export interface UsageLedgerTotals extends UsageTotals {
  eventCount: number;
}

/**
 * Appends usage rows (a JSON array) to the transcript's ledger: the core merges them by
 * idempotency key into the stored rows and rolls up the totals in one transaction.
 */
export async function appendTranscriptUsageEvents(id: string, eventsJson: string): Promise<UsageLedgerTotals> {
  return writeTranscriptRow(id, () => invoke<UsageLedgerTotals>("append_transcript_usage_events", { id, eventsJson }));
}

export const updateTranscriptAudioAnalysis = (id: string, audioAnalysis: string) =>
  write("update_transcript_audio_analysis", id, { audioAnalysis });
export const updateTranscriptChannelFiles = (id: string, channelFiles: string) =>
  write("update_transcript_channel_files", id, { channelFiles });
export const updateTranscriptChannelConfig = (id: string, channelConfig: string) =>
  write("update_transcript_channel_config", id, { channelConfig });
export const updateTranscriptChannelPeaks = (id: string, channelPeaksJson: string) =>
  write("update_transcript_channel_peaks", id, { channelPeaksJson });
export const updateTranscriptOvertalkRegions = (id: string, overtalkRegions: string) =>
  write("update_transcript_overtalk_regions", id, { overtalkRegions });
export const updateTranscriptChannelVolumeData = (id: string, channelVolumeData: string) =>
  write("update_transcript_channel_volume_data", id, { channelVolumeData });
export const updateTranscriptActivityAnalysis = (id: string, activityAnalysis: string) =>
  write("update_transcript_activity_analysis", id, { activityAnalysis });
/** The per-chunk progress of speech recognition, as JSON text. */
export const updateTranscriptChunkProgress = (id: string, chunkProgress: string) =>
  write("update_transcript_chunk_progress", id, { chunkProgress });
export const updateTranscriptParagraphs = (id: string, paragraphsJson: string) =>
  write("update_transcript_paragraphs", id, { paragraphsJson });
export const updateTranscriptCaseMetadata = (id: string, caseMetadata: unknown) =>
  write("update_transcript_case_metadata", id, { caseMetadata: JSON.stringify(caseMetadata) });

/** The review record's fields, in the order the core takes them. */
export const REVIEW_METADATA_FIELDS = [
  "caseTitle",
  "scheduledStartAt",
  "reviewerStatus",
  "progressPercent",
  "notesJson",
  "selectionHistoryJson",
  "checkpointsJson",
  "editHistoryJson",
] as const;

export type ReviewMetadataPatch = Partial<Record<(typeof REVIEW_METADATA_FIELDS)[number], string | number | null>>;

/**
 * Sends only the fields the patch holds; an empty value is sent as null, which keeps the stored
 * one. A cleared scheduled start travels as the empty text, which the store keeps as no start.
 */
export function updateTranscriptReviewMetadata(id: string, patch: ReviewMetadataPatch): Promise<void> {
  const args: InvokeArgs = {};
  for (const field of REVIEW_METADATA_FIELDS) {
    if (!(field in patch)) continue;
    const value = patch[field];
    const keepsEmpty = field === "scheduledStartAt" && value === "";
    args[field] = value === undefined || (value === "" && !keepsEmpty) ? null : value;
  }
  return write("update_transcript_review_metadata", id, args);
}

export const updateTranscriptFileUrl = (id: string, fileUrl: string) => write("update_transcript_file_url", id, { fileUrl });
export const updateTranscriptDuration = (id: string, duration: number) =>
  write("update_transcript_duration", id, { duration });
export const updateTranscriptData = (id: string, fullText: string, rawJson: string, renderedText?: string | null) =>
  write("update_transcript_data", id, { fullText, rawJson, renderedText: opt(renderedText) });

export const processAudioFiles = (request: AudioProcessingRequest) => invoke<string>("process_audio_files", { request });

export const appendTranscriptTimingEvent = (id: string, event: unknown) =>
  invoke<void>("append_transcript_timing_event", { id, eventJson: JSON.stringify(event) });

/**
 * Fills a missing duration from the channel files or the step results; used after a recipe run.
 * @public
 */
export async function fillMissingTranscriptDuration(
  id: string,
  row: { duration?: number | null; channelFiles?: string | null } | null,
  stepResults: { metadata?: { totalDurationSec?: unknown } }[] | null | undefined,
): Promise<void> {
  const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;
  if (positive(row?.duration)) return;
  let seconds: number | undefined;
  try {
    const files = row?.channelFiles ? (JSON.parse(row.channelFiles) as Record<string, unknown>) : null;
    if (positive(files?.totalDurationSec)) seconds = files.totalDurationSec;
    else if (positive(files?.duration)) seconds = files.duration;
  } catch {
    // unreadable channel files give no duration
  }
  if (seconds === undefined && stepResults) {
    for (let i = stepResults.length - 1; i >= 0; i--) {
      const candidate = stepResults[i]?.metadata?.totalDurationSec;
      if (positive(candidate)) {
        seconds = candidate;
        break;
      }
    }
  }
  if (seconds === undefined) return;
  try {
    await updateTranscriptDuration(id, seconds);
  } catch {
    // a duration is a convenience; the row stays usable without it
  }
}
