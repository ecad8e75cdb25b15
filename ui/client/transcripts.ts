// Transcript rows and lists. Every writing wrapper writes through `writeTranscriptRow`: reads of the
// row wait for the write, and the next read after it goes to the core. The editor's row owner
// registers its writes itself and sends them bare (`rowSends`), so each save is registered once.
import { int, opt } from "./argTypes";
import { writeTranscriptRow } from "./rowCache";
import { invokeTimed } from "./timed";
import { type InvokeArgs, invoke } from "./transport";
import type { AudioProcessingRequest, UsageTotals } from "./types";

/** A row write's command, not registered: only a caller that registered the write sends it so. */
async function send(name: string, id: string, args: InvokeArgs): Promise<void> {
  await invoke(name, { id, ...args });
}

async function write(name: string, id: string, args: InvokeArgs): Promise<void> {
  await writeTranscriptRow(id, () => send(name, id, args));
}

/** A bare send as a wrapper that registers its write. */
const registered =
  <A extends unknown[]>(bare: (id: string, ...args: A) => Promise<void>) =>
  (id: string, ...args: A): Promise<void> =>
    writeTranscriptRow(id, () => bare(id, ...args));

/** A run or start that failed: the row ends in ERROR with the message, or in ERROR alone when even that is refused. */
function failureRecorder(error: (id: string, message: string) => Promise<void>, status: (id: string, status: string) => Promise<void>) {
  return async (id: string, message: string): Promise<void> => {
    try {
      await error(id, message);
    } catch (refusal) {
      console.error("Failed to persist transcript error", refusal);
      await status(id, "ERROR").catch(() => undefined);
    }
  };
}

const bareStatus = (id: string, status: string) => send("update_transcript_status", id, { status });
const bareError = (id: string, errorMessage: string) => send("update_transcript_error", id, { errorMessage });

/**
 * The writes of the editor's row owner, as bare commands. The owner registers each of its writes
 * with `writeTranscriptRow` once, from the moment it is asked for (its turn may come later), and
 * sends it with one of these, which register nothing again. Never called outside a registration.
 */
export const rowSends = {
  status: bareStatus,
  failure: failureRecorder(bareError, bareStatus),
  duration: (id: string, duration: number) => send("update_transcript_duration", id, { duration }),
  activityAnalysis: (id: string, activityAnalysis: string) => send("update_transcript_activity_analysis", id, { activityAnalysis }),
  channelConfig: (id: string, channelConfig: string) => send("update_transcript_channel_config", id, { channelConfig }),
  caseMetadata: (id: string, caseMetadata: unknown) => send("update_transcript_case_metadata", id, { caseMetadata: JSON.stringify(caseMetadata) }),
  reviewMetadata: (id: string, patch: ReviewMetadataPatch) => send("update_transcript_review_metadata", id, reviewMetadataArgs(patch)),
  data: (id: string, fullText: string, rawJson: string, renderedText?: string | null) =>
    send("update_transcript_data", id, { fullText, rawJson, renderedText: opt(renderedText) }),
};

export const getAllZevuzoreduzSummary = () => invokeTimed<unknown[]>("get_all_zevuzoreduz_summary");
export const getAllZevuzoreduzSummaryLight = () => invokeTimed<unknown[]>("get_all_zevuzoreduz_summary_light");

export const deleteTranscript = (id: string) => write("delete_transcript", id, {});
export const updateZevuzoreduZtatus = registered(rowSends.status);
export const updateTranscriptError = registered(bareError);

/** For the recipe runner, which records its own failures. @public */
export const recordTranscriptFailure = failureRecorder(updateTranscriptError, updateZevuzoreduZtatus);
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
export const updateTranscriptChannelConfig = registered(rowSends.channelConfig);
export const updateTranscriptChannelPeaks = (id: string, channelPeaksJson: string) =>
  write("update_transcript_channel_peaks", id, { channelPeaksJson });
export const updateTranscriptOvertalkRegions = (id: string, overtalkRegions: string) =>
  write("update_transcript_overtalk_regions", id, { overtalkRegions });
export const updateTranscriptChannelVolumeData = (id: string, channelVolumeData: string) =>
  write("update_transcript_channel_volume_data", id, { channelVolumeData });
export const updateTranscriptActivityAnalysis = registered(rowSends.activityAnalysis);
/** The per-chunk progress of speech recognition, as JSON text. */
export const updateTranscriptChunkProgress = (id: string, chunkProgress: string) =>
  write("update_transcript_chunk_progress", id, { chunkProgress });
export const updateTranscriptParagraphs = (id: string, paragraphsJson: string) =>
  write("update_transcript_paragraphs", id, { paragraphsJson });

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
 * Only the fields the patch holds; an empty value is sent as null, which keeps the stored one. A
 * cleared scheduled start travels as the empty text, which the store keeps as no start.
 */
function reviewMetadataArgs(patch: ReviewMetadataPatch): InvokeArgs {
  const args: InvokeArgs = {};
  for (const field of REVIEW_METADATA_FIELDS) {
    if (!(field in patch)) continue;
    const value = patch[field];
    const keepsEmpty = field === "scheduledStartAt" && value === "";
    args[field] = value === undefined || (value === "" && !keepsEmpty) ? null : value;
  }
  return args;
}

export const updateTranscriptCaseMetadata = registered(rowSends.caseMetadata);
export const updateTranscriptReviewMetadata = registered(rowSends.reviewMetadata);
export const updateTranscriptFileUrl = (id: string, fileUrl: string) => write("update_transcript_file_url", id, { fileUrl });
export const updateTranscriptDuration = registered(rowSends.duration);
export const updateTranscriptData = registered(rowSends.data);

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
