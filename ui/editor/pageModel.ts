// What the editor page derives from its transcript row: audio paths, durations, parsed columns,
// the state a row hands the page, the save status line and the console's artifact check.
import { type AudioChunkRow, HEAVY_BLOB_FIELDS, type Transcript, type WaveformPeaksDto } from "../client";
import { parseNotesJson } from "../alignment/notes";
import { isTrmPath } from "../zevuzoreduz/listModel";
import { firstPlayableAudioPath } from "../zevuzoreduz/playableAudio";
import { downsamplePeaks } from "../common/peakPooling";
import type { DocumentSyncState, SaveState } from "./document/writeBack";
import type { EditorWord } from "./document/words";
import { segmentBoundaryTimes } from "./review/stepReaders";

type Fields = Record<string, unknown>;
const isFields = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);
const nonEmptyText = (v: unknown): v is string => typeof v === "string" && v !== "";

/** A positive number, or a text that reads as one. */
export function positiveNumber(value: unknown): number | undefined {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : undefined;
}

/** A JSON column as a value: text is parsed, an object passes; unreadable text gives undefined. */
function parsedColumn(value: unknown): unknown {
  if (typeof value !== "string") return value ?? undefined;
  if (value.trim() === "") return undefined;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

/** A JSON column under its camelCase key, else its snake_case one. */
const column = (row: Fields, camel: string, snake: string) => row[camel] ?? row[snake];

export interface PageChannelFiles {
  allMixPath?: string;
  channelPaths: string[];
  totalDurationSec?: unknown;
  duration?: unknown;
}

/** The row's channel files when they name channels or a mix; else a TRM address as the mix. */
export function pageChannelFiles(row: Transcript | null): PageChannelFiles {
  const parsed = parsedColumn(row?.channelFiles);
  if (isFields(parsed)) {
    const channelPaths = Array.isArray(parsed.channelPaths) ? parsed.channelPaths.filter(nonEmptyText) : [];
    const allMixPath = nonEmptyText(parsed.allMixPath) ? parsed.allMixPath : undefined;
    if (channelPaths.length > 0 || allMixPath) return { allMixPath, channelPaths, totalDurationSec: parsed.totalDurationSec, duration: parsed.duration };
  }
  if (nonEmptyText(row?.fileUrl) && isTrmPath(row.fileUrl)) return { allMixPath: row.fileUrl, channelPaths: [] };
  return { channelPaths: [] };
}

/**
 * An audio-only row whose background audio work has not delivered yet: the mix peaks, and for a
 * TRM recording (the only kind that is split) the channel paths. Other recordings never get
 * channel paths, so waiting for them would poll the row for as long as the page is open.
 */
export function awaitingBackgroundAudio(row: Transcript | null, files: PageChannelFiles, mixPeaks: WaveformPeaksDto | null): boolean {
  if (row?.status !== "AUDIO_ONLY") return false;
  if (mixPeaks === null) return true;
  const split = [row.sourceFilePath, row.fileUrl, files.allMixPath].some((path) => nonEmptyText(path) && isTrmPath(path));
  return split && files.channelPaths.length === 0;
}

export const sourcePathOf = (row: Transcript | null, files: PageChannelFiles): string | undefined =>
  [row?.sourceFilePath, row?.fileUrl, files.allMixPath, files.channelPaths[0]].find(nonEmptyText);

export const primaryAudioPathOf = (row: Transcript | null, files: PageChannelFiles): string | undefined =>
  firstPlayableAudioPath(row) ?? sourcePathOf(row, files);

/** The duration to store for a row without one: the channel files' total, else their duration. */
export function backfillDuration(row: Transcript): number | undefined {
  if (positiveNumber(row.duration) !== undefined || !row.channelFiles) return undefined;
  const files = parsedColumn(row.channelFiles);
  if (!isFields(files)) return undefined;
  const value = files.totalDurationSec ?? files.duration;
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;
}

export type ChannelPeaks = Record<string, WaveformPeaksDto>;

/** The heavy columns the page's copy holds (not empty), in their fixed order. */
export const heldHeavyColumns = (row: Transcript | null): string[] =>
  HEAVY_BLOB_FIELDS.filter((field) => row?.[field] != null && row[field] !== "");

export function channelPeaksOf(row: Transcript | null): ChannelPeaks | null {
  const parsed = row ? parsedColumn(column(row, "channelPeaksJson", "channel_peaks_json")) : undefined;
  return isFields(parsed) ? (parsed as ChannelPeaks) : null;
}

export interface ChannelVolumeEntry {
  ch: number;
  rms: number[];
}

export function channelVolumeSeriesOf(row: Transcript | null): ChannelVolumeEntry[] | null {
  const parsed = row ? parsedColumn(column(row, "channelVolumeData", "channel_volume_data")) : undefined;
  if (!Array.isArray(parsed)) return null;
  return parsed.every((e) => isFields(e) && typeof e.ch === "number" && Array.isArray(e.rms)) ? (parsed as ChannelVolumeEntry[]) : null;
}

export function overtalkRegionsOf(row: Transcript | null): unknown[] {
  const parsed = row ? parsedColumn(column(row, "overtalkRegions", "overtalk_regions")) : undefined;
  return Array.isArray(parsed) ? parsed : [];
}

/** The name (else the id) of the last recorded step. */
export function currentStepLabel(row: Transcript | null): string | undefined {
  const steps = parsedColumn(row?.stepResults);
  if (!Array.isArray(steps) || steps.length === 0) return undefined;
  const last: unknown = steps[steps.length - 1];
  if (!isFields(last)) return undefined;
  return [last.stepName, last.stepId].find(nonEmptyText);
}

/**
 * Where chunks meet on the time line: the start of every chunk after the first. A transcript
 * played as mix chunks takes them from its chunk rows (`globalStartSec`), else from the recorded
 * chunk progress (`startSec`).
 */
export function chunkBoundaryTimes(row: Transcript | null, mixChunks: readonly AudioChunkRow[]): number[] {
  if (mixChunks.length > 1) return mixChunks.slice(1).map((c) => c.globalStartSec).filter((t) => positiveNumber(t) !== undefined);
  const progress = parsedColumn(row?.chunkProgress);
  if (!Array.isArray(progress)) return [];
  return segmentBoundaryTimes(progress.map((e) => (isFields(e) ? e : {})));
}

export interface DurationInputs {
  timelineSec: number;
  row: Transcript | null;
  files: PageChannelFiles;
  mixPeaks: WaveformPeaksDto | null;
  channelPeaks: ChannelPeaks | null;
  words: readonly EditorWord[];
}

const maxWordEnd = (words: readonly EditorWord[]) => words.reduce((m, w) => (Number.isFinite(w.end) && w.end > m ? w.end : m), 0);

/** The player's duration: the largest positive candidate, or undefined. */
export function effectiveDurationSec(d: DurationInputs): number | undefined {
  const candidates = [
    d.timelineSec,
    d.row?.duration,
    d.files.totalDurationSec,
    d.files.duration,
    d.mixPeaks?.duration,
    ...Object.values(d.channelPeaks ?? {}).map((p) => (isFields(p) ? p.duration : undefined)),
    maxWordEnd(d.words),
  ];
  let best: number | undefined;
  for (const c of candidates) {
    const n = positiveNumber(c);
    if (n !== undefined && (best === undefined || n > best)) best = n;
  }
  return best;
}

/** The span the volume hints cover: the first positive of timeline, files, row and last word end. */
export function volumeHintDurationSec(d: Omit<DurationInputs, "mixPeaks" | "channelPeaks">): number {
  const lastEnd = d.words.length > 0 ? d.words[d.words.length - 1].end : undefined;
  for (const c of [d.timelineSec, d.files.totalDurationSec, d.files.duration, d.row?.duration, lastEnd]) {
    const n = positiveNumber(c);
    if (n !== undefined) return n;
  }
  return 1;
}

// ---- peaks ----

const DISPLAY_PEAK_BINS = 3000;

export function isValidPeaks(peaks: unknown): peaks is WaveformPeaksDto {
  if (!isFields(peaks)) return false;
  const { duration, min, max, bins } = peaks;
  if (typeof duration !== "number" || !Number.isFinite(duration) || duration <= 0) return false;
  if (!Array.isArray(min) || !Array.isArray(max) || min.length !== max.length || min.length < 2) return false;
  return !(typeof bins === "number" && bins > 0 && min.length !== bins);
}

/** Peaks for display: pooled by min and max to at most 3000 bins. */
export function displayPeaks(peaks: WaveformPeaksDto): WaveformPeaksDto {
  if (peaks.min.length <= DISPLAY_PEAK_BINS) return peaks;
  const pooled = downsamplePeaks(peaks.min, peaks.max, DISPLAY_PEAK_BINS);
  return { bins: DISPLAY_PEAK_BINS, duration: peaks.duration, min: Array.from(pooled.min), max: Array.from(pooled.max) };
}

/** Stored peaks stand unless a known timeline differs from their duration by more than 1.5 s. */
export const peaksFitTimeline = (peaks: WaveformPeaksDto, timelineSec: number) => !(timelineSec > 0 && Math.abs(peaks.duration - timelineSec) > 1.5);

export const stitchedBinsPerChunk = (chunkCount: number) => Math.min(500, Math.max(100, Math.floor(2000 / Math.max(1, chunkCount))));

export const mixChunkSignature = (mixChunks: readonly AudioChunkRow[]) => mixChunks.map((c) => c.filePath).join("|");

export const channelPathSignature = (files: PageChannelFiles) => `${files.allMixPath ?? ""}\n${files.channelPaths.join("|")}`;

export function waveformErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.includes("AVI") || message.includes("not supported") ? message : "Waveform unavailable for this file format";
}

// ---- the row's review state ----

export interface Checkpoint {
  id: string;
  time: number;
  note?: string;
}

/** A stored list of {id, time, note?}: anything but an array is empty; entries without a finite time go. */
export function parseCheckpointList(text: unknown): (Checkpoint & Fields)[] {
  const parsed = parsedColumn(text);
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((e: unknown) => {
    const entry = isFields(e) ? e : {};
    const time = typeof entry.time === "number" ? entry.time : entry.time === undefined ? 0 : Number(entry.time);
    if (!Number.isFinite(time)) return [];
    const out: Checkpoint & Fields = { ...entry, id: entry.id !== undefined && entry.id !== null ? String(entry.id) : `cp_${Date.now()}`, time };
    if (typeof entry.note === "string") out.note = entry.note;
    else delete out.note;
    return [out];
  });
}

export const checkpointsJson = (list: readonly Checkpoint[]) =>
  JSON.stringify(list.map((c) => (c.note === undefined ? { id: c.id, time: c.time } : { id: c.id, time: c.time, note: c.note })));

/** A stored start, or undefined for none (a blank stored value included). */
export const storedScheduledStart = (row: Transcript | null): string | undefined => {
  const v = row?.scheduledStartAt;
  return typeof v === "string" && v.trim() !== "" ? v : undefined;
};

export interface RowReviewState {
  sessionSummary: string | undefined;
  startTimeDetectionDismissed: boolean;
  checkpoints: Checkpoint[];
  alternatives: Fields[];
  scheduledStartAt: string | undefined;
}

/** What applying a row hands the page besides its words. */
/** The alternative wordings of a stored selection history. */
export const alternativesOf = (selectionHistoryJson: unknown) => parseCheckpointList(selectionHistoryJson).filter((e) => e.kind === "alt-transcription");

export function rowReviewState(row: Transcript): RowReviewState {
  const notes = parseNotesJson(column(row, "notesJson", "notes_json") as string | null);
  const scheduledStartAt = storedScheduledStart(row);
  return {
    sessionSummary: typeof notes.proofreaderSummary === "string" ? notes.proofreaderSummary : undefined,
    startTimeDetectionDismissed: notes.startTimeDetectionDismissed === true,
    checkpoints: parseCheckpointList(row.checkpointsJson),
    alternatives: alternativesOf(row.selectionHistoryJson),
    scheduledStartAt,
  };
}

// ---- status line and console checks ----

export interface SaveStatus {
  saveState: SaveState;
  lastSavedAt: number | null;
  documentSyncState: DocumentSyncState;
  documentSyncError?: string;
}

const SYNC_TEXT: Partial<Record<DocumentSyncState, string>> = {
  syncing: "Syncing document…",
  error: "Document sync failed",
  synced: "Document synced",
};

const formatSavedTime = (at: number) => new Date(at).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit", second: "2-digit" });

export function zevuzoreduZaveStatusLine(status: SaveStatus, formatTime = formatSavedTime): string {
  if (status.saveState === "saving") return "Saving…";
  if (status.saveState === "error") return "Save failed";
  const failure = status.documentSyncState === "error" && status.documentSyncError;
  const sync = failure ? `${SYNC_TEXT.error}: ${failure}` : SYNC_TEXT[status.documentSyncState];
  if (status.lastSavedAt === null) return sync ?? "";
  const saved = `Saved ${formatTime(status.lastSavedAt)}`;
  return sync ? `${saved} · ${sync}` : saved;
}

/** What the console's artifact check finds missing in a row. */
export function transcriptArtifactIssues(row: Transcript): string[] {
  const issues: string[] = [];
  let files: unknown = {};
  if (nonEmptyText(row.channelFiles)) {
    files = parsedColumn(row.channelFiles);
    if (files === undefined) issues.push("channelFiles JSON invalid");
  }
  const f = isFields(files) ? files : {};
  const hasMix = nonEmptyText(f.allMixPath) || (Array.isArray(f.channelPaths) && f.channelPaths.length > 0);
  if (!nonEmptyText(row.fileUrl) && !hasMix) issues.push("no fileUrl and no channel mix / channelPaths");
  if (![row.rawJson, row.fullText, row.renderedText].some((t) => typeof t === "string" && t.trim() !== "")) {
    issues.push("no transcript text (rawJson / fullText / renderedText)");
  }
  const counted = [row.wordCountInitial, row.wordCountFinal].some((n) => typeof n === "number");
  if (row.status === "COMPLETED" && !counted) issues.push("status COMPLETED but no word counts (word JSON may be missing)");
  return issues;
}
