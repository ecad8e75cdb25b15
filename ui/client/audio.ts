// Waveforms, audio operations, speech analysis and job progress.
import { CORE_EVENTS } from "../common/storage";
import * as diag from "../common/multiTrmDurationDiag";
import { int, opt, optInt } from "./argTypes";
import { setWaveformPeaksCache } from "./peaksCache";
import { getTranscript, writeTranscriptRow } from "./rowCache";
import { invokeTimed } from "./timed";
import { invoke, listen } from "./transport";
import type { AudioChunkRow, JobSnapshot, WaveformPeaksDto } from "./types";

export async function saveWaveformPeaks(transcriptId: string, peaks: WaveformPeaksDto): Promise<void> {
  await invoke("save_waveform_peaks", {
    transcriptId,
    bins: int(peaks.bins),
    duration: peaks.duration,
    peaksMin: JSON.stringify(peaks.min),
    peaksMax: JSON.stringify(peaks.max),
  });
  setWaveformPeaksCache(transcriptId, peaks);
}

export async function computeAndSaveWaveformPeaks(
  transcriptId: string,
  filePath: string,
  maxBins?: number,
): Promise<WaveformPeaksDto> {
  const peaks = await invokeTimed<WaveformPeaksDto>("compute_and_save_waveform_peaks", {
    transcriptId,
    filePath,
    maxBins: optInt(maxBins),
  });
  setWaveformPeaksCache(transcriptId, peaks);
  return peaks;
}

export interface EnqueuePeaksReply {
  scheduled: boolean;
  alreadyHasPeaks: boolean;
  bins?: number;
  path?: string;
  error?: string;
}

export const enqueueWaveformPeaksForTranscript = (transcriptId: string, filePath?: string | null) =>
  invoke<EnqueuePeaksReply>("enqueue_waveform_peaks_for_transcript", { transcriptId, filePath: opt(filePath) });

export const computeWaveformPeaksForChannel = (filePath: string, channelIndex: number, maxBins?: number) =>
  invokeTimed<WaveformPeaksDto>("compute_waveform_peaks_for_channel", {
    filePath,
    channelIndex: int(channelIndex),
    maxBins: optInt(maxBins),
  });

const STITCHED_BINS_PER_CHUNK = 500;

export const computeStitchedWaveformPeaksForMixChunks = (
  chunkFilePaths: string[],
  channelIndex: number,
  binsPerChunk = STITCHED_BINS_PER_CHUNK,
) =>
  invokeTimed<WaveformPeaksDto>("compute_stitched_waveform_peaks_for_mix_chunks", {
    chunkFilePaths,
    channelIndex: int(channelIndex),
    binsPerChunk: int(binsPerChunk),
  });

export async function computeAndSaveAllChannelPeaks(
  transcriptId: string,
  channelPaths: string[],
  maxBinsPerChannel?: number,
): Promise<unknown> {
  // it stores the peaks with the row: reads of the row wait for it
  return writeTranscriptRow(transcriptId, () =>
    invokeTimed("compute_and_save_all_channel_peaks", {
      transcriptId,
      channelPaths,
      maxBinsPerChannel: optInt(maxBinsPerChannel),
    }),
  );
}

export const ffprobeAudio = (filePath: string) => invokeTimed<unknown>("ffprobe_audio", { filePath });
/** Whether the TRM files can be joined without re-encoding: {compatible, reason}. */
export const checkTrmConcatCompatible = (filePaths: string[]) =>
  invoke<{ compatible?: boolean; reason?: string }>("check_trm_concat_compatible", { filePaths });

export async function ensureTrmPlaybackAssets(transcriptId: string): Promise<{ repaired: boolean; message: string }> {
  // a repair rebinds the row's playback paths: reads of the row wait for it
  return writeTranscriptRow(transcriptId, () => invokeTimed<{ repaired: boolean; message: string }>("ensure_trm_playback_assets", { transcriptId }));
}

export const getAudioChunks = (transcriptId: string) => invoke<AudioChunkRow[]>("get_audio_chunks", { transcriptId });
export const saveAudioChunks = (transcriptId: string, chunks: unknown[]) =>
  invoke<void>("save_audio_chunks", { transcriptId, chunks });

export async function detectFirstSpeechStart(filePath: string): Promise<{ firstSpeechStart: number; scanDurationSec: number }> {
  const reply = await invoke<{ first_speech_start: number; scan_duration_sec: number }>("detect_first_speech_start", {
    filePath,
  });
  return { firstSpeechStart: reply.first_speech_start, scanDurationSec: reply.scan_duration_sec };
}

interface ActivityInterval {
  start: number;
  end: number;
  avgLevel: number;
}

export interface SpeechActivity {
  speechSegments: { start: number; end: number; confidence?: number }[];
  silencePeriods: { start: number; end: number }[];
  activityIntervals: ActivityInterval[];
  firstSpeechStart: number;
  durationSec: number;
  method: string;
}

interface SpeechActivityScan {
  speech_segments?: { start: number; end: number; confidence?: number }[];
  silence_periods?: { start: number; end: number }[];
  activity_intervals?: { start: number; end: number; avg_level: number }[];
  first_speech_start?: number;
  duration_sec?: number;
  method?: string;
}

export async function scanSpeechActivity(filePath: string, channelIndex?: number | null): Promise<SpeechActivity> {
  const scan = await invoke<SpeechActivityScan>("scan_speech_activity", { filePath, channelIndex: optInt(channelIndex) });
  return {
    speechSegments: (scan.speech_segments ?? []).map(({ start, end, confidence }) => ({ start, end, confidence })),
    silencePeriods: scan.silence_periods ?? [],
    activityIntervals: (scan.activity_intervals ?? []).map((i) => ({ start: i.start, end: i.end, avgLevel: i.avg_level })),
    firstSpeechStart: scan.first_speech_start ?? 0,
    durationSec: scan.duration_sec ?? 0,
    method: scan.method ?? "unknown",
  };
}

/** One RMS curve of a file: `rms` holds `bins` linear levels over `duration` seconds. */
export interface ChannelRmsDto {
  bins?: number;
  duration?: number;
  rms?: unknown[];
  [field: string]: unknown;
}

/** The level curve of one file; the core clamps the bin count to 50..172800. */
export const computeChannelRmsBins = (filePath: string, maxBins: number) =>
  invoke<ChannelRmsDto>("compute_channel_rms_bins", { filePath, maxBins: int(maxBins) });

/** The curves of every channel; `channels` only when they were not stored on the transcript. */
export interface AllChannelRmsResponse {
  persisted: boolean;
  channelCount: number;
  durationSec: number;
  channels?: ChannelRmsDto[];
}

export interface AllStitchedChannelRmsRequest {
  channelChunkPaths: string[][];
  channelFallbackPaths: string[];
  maxBins: number;
  totalDurationSec: number;
  transcriptId?: string | null;
}

/** Exactly the five keys the core reads; a missing transcript id is sent as null. @public */
export const allStitchedChannelRmsArgs = (r: AllStitchedChannelRmsRequest) => ({
  channelChunkPaths: r.channelChunkPaths,
  channelFallbackPaths: r.channelFallbackPaths,
  maxBins: int(r.maxBins),
  totalDurationSec: r.totalDurationSec,
  transcriptId: opt(r.transcriptId),
});

export const computeAllStitchedChannelRmsBins = (request: AllStitchedChannelRmsRequest) =>
  invoke<AllChannelRmsResponse>("compute_all_stitched_channel_rms_bins", allStitchedChannelRmsArgs(request));

/**
 * The speaker levels of every channel read from the recording's own files (in playing order), not
 * from the split's cleaned channels; stored on the transcript when an id is given.
 */
export const computeRecordingChannelLevels = (r: { recordingPaths: string[]; maxBins: number; totalDurationSec: number; transcriptId?: string | null }) =>
  invoke<AllChannelRmsResponse>("compute_recording_channel_levels", {
    recordingPaths: r.recordingPaths,
    maxBins: int(r.maxBins),
    totalDurationSec: r.totalDurationSec,
    transcriptId: opt(r.transcriptId),
  });

export const exportChannelWithGain = (filePath: string, channelIndex: number, gain: number) =>
  invoke<string>("export_channel_with_gain", { filePath, channelIndex: int(channelIndex), gain });
export const remixWithChannelBoosts = (filePath: string, boosts: number[]) =>
  invoke<string>("remix_with_channel_boosts", { filePath, boosts });
/** Cuts the file into "chunk_%03d.mp3" pieces of `segmentSeconds` (the transcript's chunk folder, else a temporary one). */
export const segmentAudioFile = (filePath: string, segmentSeconds: number, transcriptId?: string | null) =>
  invoke<{ dir?: string; files?: string[]; segmentSeconds?: number; segmentMode?: string }>("segment_audio_file", {
    filePath,
    segmentSeconds: int(segmentSeconds),
    transcriptId: opt(transcriptId),
  });
/** Joins the files, in order, into one mono MP3 (the transcript's "joined" folder, else a temporary one); the inputs stay unless `deleteSources`. */
export const concatenateAudioFiles = (filePaths: string[], deleteSources?: boolean, transcriptId?: string | null) =>
  invoke<{ file_path?: string; file_size?: number }>("concatenate_audio_files", {
    filePaths,
    deleteSources: opt(deleteSources),
    transcriptId: opt(transcriptId),
  });
export const extractAudioSegment = (filePath: string, startSec: number, endSec: number, channelIndex?: number | null) =>
  invoke<string>("extract_audio_segment", { filePath, startSec, endSec, channelIndex: optInt(channelIndex) });

export const probeForcedAligner = () => invoke<boolean>("probe_forced_aligner");

/** A span of words for the forced aligner: `wordsJson` is the JSON list of {word}. */
export interface AlignWordSpanArgs {
  audioPath: string;
  startSec: number;
  endSec: number;
  wordsJson: string;
  channelIndex?: number | null;
}

const alignArgs = (a: AlignWordSpanArgs) => ({
  audioPath: a.audioPath,
  startSec: a.startSec,
  endSec: a.endSec,
  wordsJson: a.wordsJson,
  channelIndex: optInt(a.channelIndex),
});

/** The aligner's reply: one {start, end} per word, in seconds from `startSec`. */
export const alignWordSpan = (args: AlignWordSpanArgs) => invoke<unknown>("align_word_span", alignArgs(args));
/** Queues the same alignment as a job; answers the job id. */
export const alignWordSpanViaJob = (args: AlignWordSpanArgs) => invoke<string>("align_word_span_via_job", alignArgs(args));

/** The audio-preparation job as the client sees it (status "completed", "failed" or running). */
export interface AudioPrepJob {
  jobId: string;
  status: string;
  stage: string;
  progressPercent?: number;
  logs?: string[];
  result?: { file_path?: string; file_size?: number } | null;
  error?: string | null;
}

/** Starts one MP3 from the files, in order; answers {jobId}. */
export const startAudioPrepJob = (filePaths: string[], transcriptId?: string | null) =>
  invoke<{ jobId: string }>("start_audio_prep_job", { filePaths, transcriptId: opt(transcriptId) });
export const getAudioPrepJob = (jobId: string) => invoke<AudioPrepJob>("get_audio_prep_job", { jobId });

export const waitForJobResult = (jobId: string, timeoutMs: number) =>
  invoke<JobSnapshot>("wait_for_job_result", { jobId, timeoutMs: int(timeoutMs) });
export const cancelJob = (jobId: string) => invoke<null>("jobs_cancel", { jobId });

/** Always four channels: the first four paths trimmed, a blank or missing one silent (null). */
function trmChannelSlots(paths: readonly (string | null | undefined)[]): (string | null)[] {
  return [0, 1, 2, 3].map((i) => {
    const path = paths[i]?.trim();
    return path ? path : null;
  });
}

export interface CreateTrmReply {
  outputPath: string;
  durationSec: number;
  channels: number;
  sampleRate: number;
  channelLayout?: string | null;
}

export const createTrmFromChannelMp3s = (paths: readonly (string | null | undefined)[], outputPath: string) =>
  invoke<CreateTrmReply>("create_trm_from_channel_mp3s", { channelMp3Paths: trmChannelSlots(paths), outputPath });

export async function subscribeAllJobProgress(callback: (job: JobSnapshot) => void): Promise<() => void> {
  return listen(CORE_EVENTS.jobProgress, (payload) => callback(payload as JobSnapshot));
}

/** Stores a TRM split's playback files, with diagnostics of the durations before and after. */
export async function persistTrmPlaybackForTranscript(
  transcriptId: string,
  allMixPath: string,
  channelPaths: string[],
  duration: number,
): Promise<void> {
  diag.logMultiTrmDiag("persist-playback-request", {
    transcriptId,
    allMixBasename: diag.basename(allMixPath),
    allMixPath,
    channelCount: channelPaths.length,
    channelBasenames: channelPaths.map(diag.basename),
    durationSec: duration,
    durationMin: Math.round((duration / 60) * 10) / 10,
  });
  try {
    await writeTranscriptRow(transcriptId, () => invoke("persist_trm_playback_for_transcript", { transcriptId, allMixPath, channelPaths, duration }));
  } catch (error) {
    diag.logMultiTrmDiag("persist-playback-failed", { transcriptId, error: String(error) });
    throw error;
  }
  diag.logMultiTrmDiag("persist-playback-ok", { transcriptId });
  getTranscript(transcriptId, { force: true })
    .then((row) => diag.auditTranscriptPlaybackRow("persist-playback-db-readback", row))
    .catch(() => {});
}
