// The rows of the transcripts list: built from the core's summaries, classified by status, and
// read for their five-stage pipeline progress and their one-line summary. Plain functions only;
// the list cache lives in listCache.ts.
import { RECOGNITION_FAR_SHORT } from "../../pipeline/ts/timing/timingChecks";
import { baseName } from "../common/recordingTime";

export interface TranscriptListRow {
  id: string;
  filename: string;
  status: string;
  createdAt: string | null;
  completedAt: string | null;
  errorMessage: string | null;
  duration: number | null;
  fullText?: string | null;
  fileUrl: string | null;
  sourceFilePath: string | null;
  /** The file as the user opened it, when the import copied the audio into the library. */
  openedFromPath: string | null;
  caseTitle: string | null;
  scheduledStartAt: string | null;
  reviewerStatus: string | null;
  progressPercent: number | null;
  wordCountFinal: number | null;
  stepResults?: string;
  channelFiles?: string;
  /** The recordings of a hearing imported from several, as the full summary names them. */
  sourceRecordings?: string[];
  chunkProgress: string | null;
  totalAiCostUsd: number | null;
  hasRawJson: boolean;
}

type Record_ = Record<string, unknown>;

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function commonFields(s: Record_) {
  return {
    id: text(s.id) ?? "",
    filename: text(s.filename) ?? "",
    status: text(s.status) ?? "",
    createdAt: text(s.createdAt),
    completedAt: text(s.completedAt),
    errorMessage: text(s.errorMessage),
    duration: num(s.duration),
  };
}

function laterFields(s: Record_) {
  return {
    fileUrl: text(s.fileUrl),
    sourceFilePath: text(s.sourceFilePath),
    openedFromPath: text(s.openedFromPath),
    caseTitle: text(s.caseTitle),
    // a blank stored start (a clear written before the store kept it as no start) means none
    scheduledStartAt: text(s.scheduledStartAt)?.trim() ? text(s.scheduledStartAt) : null,
    reviewerStatus: text(s.reviewerStatus),
    progressPercent: num(s.progressPercent),
    wordCountFinal: num(s.wordCountFinal),
  };
}

export function toListRow(summary: unknown): TranscriptListRow {
  const s = (summary ?? {}) as Record_;
  const row: TranscriptListRow = {
    ...commonFields(s),
    fullText: text(s.fullText),
    ...laterFields(s),
    chunkProgress: text(s.chunkProgress),
    totalAiCostUsd: num(s.totalAiCostUsd),
    hasRawJson: s.hasRawJson === true,
  };
  if (typeof s.stepResults === "string") row.stepResults = s.stepResults;
  if (typeof s.channelFiles === "string") row.channelFiles = s.channelFiles;
  if (Array.isArray(s.sourceRecordings)) row.sourceRecordings = s.sourceRecordings.filter((p): p is string => typeof p === "string");
  return row;
}

/** Light summaries carry presence flags; "[]" and "{}" say that the heavy value exists. */
export function toListRowFromLight(summary: unknown): TranscriptListRow {
  const s = (summary ?? {}) as Record_;
  const row: TranscriptListRow = {
    ...commonFields(s),
    ...laterFields(s),
    chunkProgress: text(s.chunkProgress),
    totalAiCostUsd: num(s.totalAiCostUsd),
    hasRawJson: s.hasRawJson === true,
  };
  if (s.hasStepResults === true) row.stepResults = "[]";
  if (s.hasChannelFiles === true) row.channelFiles = "{}";
  return row;
}

const REFRESHED_FIELDS = [
  "filename",
  "status",
  "createdAt",
  "completedAt",
  "errorMessage",
  "duration",
  "fileUrl",
  "sourceFilePath",
  "caseTitle",
  "scheduledStartAt",
  "reviewerStatus",
  "progressPercent",
  "wordCountFinal",
  "chunkProgress",
  "totalAiCostUsd",
  "hasRawJson",
] as const;

/** Fresh rows in fresh order; a known row keeps its full text, step results and channel files. */
export function mergeListRows(previous: readonly TranscriptListRow[], fresh: readonly TranscriptListRow[]): TranscriptListRow[] {
  const byId = new Map(previous.map((r) => [r.id, r]));
  return fresh.map((f) => {
    const before = byId.get(f.id);
    if (!before) return f;
    const merged: TranscriptListRow = { ...before };
    for (const field of REFRESHED_FIELDS) (merged as unknown as Record_)[field] = f[field];
    return merged;
  });
}

// ---- statuses ----

const KNOWN_TRANSCRIPT_STATUSES = [
  "COMPLETED",
  "ERROR",
  "FAILED",
  "EDIT_COMPLETED",
  "CANCELLED",
  "PENDING",
  "PROCESSING",
  "CONVERTING_AUDIO",
  "TRANSCRIBED",
  "LLM_PROCESSING",
  "HUMAN_EDITING",
  "AUDIO_ONLY",
];

const upper = (status: string | null | undefined) => (status ?? "").toUpperCase();
const upperTrimmed = (status: string | null | undefined) => upper(status).trim();

const isCompletedOrErrorStatus = (status: string | null | undefined) =>
  upper(status) === "COMPLETED" || upper(status) === "ERROR";
const isAudioOnlyStatus = (status: string | null | undefined) => upperTrimmed(status) === "AUDIO_ONLY";
export const isSettledStatus = (status: string | null | undefined) =>
  isCompletedOrErrorStatus(status) || isAudioOnlyStatus(status);

/** A status the table does not know is the id of the recipe step that is running. */
function isStepStatus(status: string | null | undefined): boolean {
  const s = upperTrimmed(status);
  return s !== "" && !KNOWN_TRANSCRIPT_STATUSES.includes(s);
}

function isPipelineActiveStatus(status: string | null | undefined): boolean {
  const s = upperTrimmed(status);
  if (s === "" || s === "COMPLETED" || s === "ERROR" || s === "AUDIO_ONLY") return false;
  if (["PROCESSING", "CONVERTING_AUDIO", "TRANSCRIBED", "LLM_PROCESSING"].includes(s)) return true;
  return isStepStatus(status);
}

const nonBlank = (v: unknown) => typeof v === "string" && v.trim() !== "";

export function isPipelineInProgress(row: { status?: string | null; stepResults?: unknown; chunkProgress?: unknown }): boolean {
  if (!row.status) return false;
  if (isPipelineActiveStatus(row.status)) return true;
  if (["AUDIO_ONLY", "COMPLETED", "ERROR"].includes(upperTrimmed(row.status))) return false;
  return nonBlank(row.stepResults) || nonBlank(row.chunkProgress);
}

/** @public */
export const isAudioOnlyWithoutText = (row: { status?: string | null }, hasText: boolean) =>
  isAudioOnlyStatus(row.status) && !hasText;

// ---- stage progress ----

export const PIPELINE_STAGES = [
  {
    id: "prepare",
    label: "Prepare",
    stepIds: [
      "multi-trm-channel-chunker",
      "chunk-manifest-to-channel-split-adapter",
      "channel-volume-analysis",
      "channel-split-to-audio-location-adapter",
      "audio-activity-scanner",
      "activity-to-audio-location-adapter",
    ],
  },
  { id: "transcribe", label: "Transcribe", stepIds: ["whisperx-transcription-chunked", "whisperx-transcription"] },
  { id: "speakers", label: "Speakers", stepIds: ["speaker-summary", "channel-based-speaker-assignment"] },
  { id: "polish", label: "Polish", stepIds: ["australian-spelling", "court-formatting", "transcript-segment-cleanup"] },
  { id: "save", label: "Save", stepIds: ["save-transcript"] },
] as const;

export interface StageProgress {
  stageIndex: number;
  stageLabel: string;
  percent: number;
  segmentsComplete: boolean[];
  indeterminate: boolean;
}

export interface StageProgressInput {
  stepId: string;
  completedStepIds: string[];
  chunkDone?: number;
  chunkTotal?: number;
  /** How far the transcript's furthest running job is, 0–100. */
  jobPct?: number;
  percent?: number;
}

/** The stage of a step in the table, else −1. */
function stageIndexOfStep(stepId: string | null | undefined): number {
  return PIPELINE_STAGES.findIndex((stage) => (stage.stepIds as readonly string[]).includes(stepId ?? ""));
}

/**
 * The stage the run is in: the running step's, but never one before a stage a completed step
 * belongs to, so a step outside the table (a check after the recognition) does not send a row
 * back to "Prepare", and one with nothing completed yet counts as "Prepare".
 */
function currentStageIndex(stepId: string, completed: ReadonlySet<string>): number {
  const reached = PIPELINE_STAGES.reduce((last, stage, i) => (stage.stepIds.some((id) => completed.has(id)) ? i : last), 0);
  return Math.max(stageIndexOfStep(stepId), reached);
}

function parseJsonArray(value: unknown): unknown[] {
  if (typeof value !== "string") return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function countChunkProgress(chunks: readonly unknown[]): { done: number; total: number; failed: number } {
  const statusOf = (c: unknown) => upper(text((c as Record_ | null)?.status));
  return {
    done: chunks.filter((c) => statusOf(c) === "COMPLETED").length,
    total: chunks.length,
    failed: chunks.filter((c) => statusOf(c) === "FAILED").length,
  };
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, Math.round(value)));

export function computeStageProgress(input: StageProgressInput): StageProgress {
  const completed = new Set(input.completedStepIds);
  const n = currentStageIndex(input.stepId, completed);
  const segmentsComplete = PIPELINE_STAGES.map((stage) => stage.stepIds.every((id) => completed.has(id)));
  let r = 0;
  while (r < segmentsComplete.length && segmentsComplete[r]) r++;
  const stageSteps: readonly string[] = PIPELINE_STAGES[n].stepIds;
  const o = stageSteps.filter((id) => completed.has(id)).length;
  const l = Math.max(stageSteps.length, 1);
  let u = o / l;
  const chunkTotal = input.chunkTotal ?? 0;
  if (n === 1 && stageSteps.includes(input.stepId) && chunkTotal > 0) {
    u = o >= l ? 1 : Math.min(0.98, Math.max(0.05, (input.chunkDone ?? 0) / chunkTotal));
  } else if (stageSteps.includes(input.stepId) && !completed.has(input.stepId)) {
    u = Math.min(0.98, (o + 0.15) / l);
  }
  // a running job's percentage is how far it is within this stage
  const job = typeof input.jobPct === "number" && Number.isFinite(input.jobPct) ? clampPercent(input.jobPct) / 100 : 0;
  const computed = Math.round(((Math.min(r, n) + Math.min(Math.max(u, job), 0.99)) / 5) * 100);
  const given = input.percent;
  return {
    stageIndex: n,
    stageLabel: PIPELINE_STAGES[n].label,
    percent: typeof given === "number" && Number.isFinite(given) ? clampPercent(given) : computed,
    segmentsComplete,
    indeterminate: !input.stepId && completed.size === 0 && !chunkTotal,
  };
}

type ProgressRow = Pick<TranscriptListRow, "status" | "stepResults" | "chunkProgress">;

function pipelineProgressInput(row: ProgressRow, { jobPct }: { jobPct?: number | null } = {}): StageProgressInput | null {
  if (isSettledStatus(row.status)) return null;
  const completedStepIds = parseJsonArray(row.stepResults)
    .filter((r) => (r as Record_ | null)?.success === true)
    .map((r) => text((r as Record_).stepId))
    .filter((id): id is string => id !== null);
  const chunks = parseJsonArray(row.chunkProgress);
  const input: StageProgressInput = { stepId: isStepStatus(row.status) ? row.status.trim() : "", completedStepIds };
  if (chunks.length > 0) {
    const counted = countChunkProgress(chunks);
    input.chunkDone = counted.done;
    input.chunkTotal = counted.total;
  }
  if (typeof jobPct === "number") input.jobPct = jobPct;
  input.percent = computeStageProgress(input).percent;
  return input;
}

export function rowStageProgress(row: ProgressRow, options: { jobPct?: number | null } = {}): StageProgress | null {
  const input = pipelineProgressInput(row, options);
  return input && computeStageProgress(input);
}

type ChipTone = "ready" | "error" | "audio-only" | "working";

export interface StatusChip {
  label: string;
  tone: ChipTone;
  spinning: boolean;
  title?: string;
}

export function describeStatusChip(status: string | null | undefined, progress: StageProgress | null): StatusChip {
  const s = upper(status);
  if (s === "COMPLETED") return { label: "Ready", tone: "ready", spinning: false };
  if (s === "ERROR") return { label: "Error", tone: "error", spinning: false };
  if (s === "AUDIO_ONLY") return { label: "Audio only", tone: "audio-only", spinning: false };
  const label = progress?.stageLabel ?? PIPELINE_STAGES[0].label;
  const title = !progress || progress.indeterminate ? `${label} · …` : `${label} · ${progress.percent}%`;
  return { label, tone: "working", spinning: true, title };
}

// ---- result checks ----

/**
 * What the run's sanity check said of a recognition answer far short of the speech the activity
 * scan found (its detail, "2 words recognised for 150 s of detected speech: …"), else null.
 */
export function recognitionShortfall(stepResults: unknown): string | null {
  for (const result of parseJsonArray(stepResults)) {
    const issues = ((result as Record_ | null)?.metadata as Record_ | undefined)?.sanityCheckIssues;
    if (!Array.isArray(issues)) continue;
    const found = issues.find((i) => (i as Record_ | null)?.kind === RECOGNITION_FAR_SHORT) as Record_ | undefined;
    if (found) return text(found.detail) ?? "The recognition answer is far short of the detected speech";
  }
  return null;
}

/** A transcript joined from several recordings: how many and their file names, in the import's order; null for one. */
export function joinedRecordings(paths: readonly string[] | null | undefined): { count: number; names: string[] } | null {
  const names = (paths ?? []).filter((p) => p !== "").map(baseName);
  return names.length > 1 ? { count: names.length, names } : null;
}

/** The recordings a transcript's notes list (the import of a hearing of several), as `joinedRecordings`. */
export function joinedRecordingsInNotes(notesJson: unknown): { count: number; names: string[] } | null {
  try {
    const listed = typeof notesJson === "string" ? (JSON.parse(notesJson) as Record_ | null)?.sourceRecordings : undefined;
    return Array.isArray(listed) ? joinedRecordings(listed.filter((p): p is string => typeof p === "string")) : null;
  } catch {
    return null;
  }
}

// ---- summary line ----

function formatAudioDuration(seconds: number): string {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function rowSummaryLine(
  row: Pick<TranscriptListRow, "duration" | "stepResults" | "totalAiCostUsd">,
  { showCost = false }: { showCost?: boolean } = {},
): string | null {
  const parts: string[] = [];
  if (typeof row.duration === "number" && row.duration > 0) parts.push(`audio ${formatAudioDuration(row.duration)}`);
  const wallMs = parseJsonArray(row.stepResults).reduce<number>((sum, r) => {
    const t = (r as Record_ | null)?.executionTime;
    return typeof t === "number" && Number.isFinite(t) ? sum + t : sum;
  }, 0);
  if (wallMs > 500) parts.push(`steps ${(wallMs / 1000).toFixed(1)}s wall`);
  if (showCost && typeof row.totalAiCostUsd === "number" && row.totalAiCostUsd > 0) {
    parts.push(`AI $${row.totalAiCostUsd.toFixed(3)}`);
  }
  return parts.length ? parts.join(" · ") : null;
}

// ---- audio files ----

export interface AudioFormatInfo {
  extension: string;
  isTRM: boolean;
  canPlayDirectly: boolean;
  needsConversionForAPI: boolean;
  mimeType: string;
  isMultiChannel?: boolean;
}

/** The text after the file name's last dot, lower-cased; a name without a dot has none. */
export function fileExtension(path: string | null | undefined): string {
  const name = (path ?? "").slice(Math.max((path ?? "").lastIndexOf("/"), (path ?? "").lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

const PLAYABLE_FORMATS: Record<string, { needsConversionForAPI: boolean; mimeType: string }> = {
  mp3: { needsConversionForAPI: false, mimeType: "audio/mpeg" },
  m4a: { needsConversionForAPI: true, mimeType: "audio/mp4" },
  wav: { needsConversionForAPI: true, mimeType: "audio/wav" },
  aac: { needsConversionForAPI: true, mimeType: "audio/aac" },
};

export function audioFormatInfo(path: string | null | undefined): AudioFormatInfo {
  const extension = fileExtension(path);
  if (!path) return { extension, isTRM: false, canPlayDirectly: false, needsConversionForAPI: false, mimeType: "audio/*" };
  if (extension === "trm") {
    return { extension, isTRM: true, canPlayDirectly: true, needsConversionForAPI: true, mimeType: "audio/aac", isMultiChannel: true };
  }
  const known = PLAYABLE_FORMATS[extension];
  if (known) return { extension, isTRM: false, canPlayDirectly: true, ...known };
  return { extension, isTRM: false, canPlayDirectly: false, needsConversionForAPI: true, mimeType: "audio/*" };
}

export const isTrmPath = (path: string | null | undefined) => fileExtension(path) === "trm";

function parseObject(value: unknown): Record_ | null {
  if (value && typeof value === "object" && !Array.isArray(value)) return value as Record_;
  if (typeof value !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record_) : null;
  } catch {
    return null;
  }
}

/** The channel-files record of a row: JSON text or an object; unreadable gives null. */
export const parseChannelFiles = parseObject;

export function channelPathsOf(channelFiles: unknown): string[] {
  const paths = parseObject(channelFiles)?.channelPaths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
}

/**
 * What the user brought for a row, as its format badge names it: a TRM's row plays its MP3 mix and
 * a received package's row its audio extracted from the package, but what the user brought is the
 * TRM or the ".tavik" package; any other row shows the audio it plays.
 */
export function broughtAudioPath(row: {
  sourceFilePath?: string | null;
  openedFromPath?: string | null;
  filename?: string | null;
  fileUrl?: string | null;
  channelFiles?: unknown;
}): string | null {
  const trm = [row.sourceFilePath, row.openedFromPath, row.filename].find(isTrmPath);
  if (trm) return trm;
  if (fileExtension(row.openedFromPath) === "tavik") return row.openedFromPath ?? null;
  if (row.fileUrl) return row.fileUrl;
  const files = parseObject(row.channelFiles);
  if (typeof files?.allMixPath === "string" && files.allMixPath) return files.allMixPath;
  return channelPathsOf(files)[0] ?? null;
}

const inTrmSplit = (path: unknown) =>
  typeof path === "string" && (path.includes("/trm_split/") || path.includes("\\trm_split\\"));

export function isTrmTranscript(row: { filename?: unknown; fileUrl?: unknown; sourceFilePath?: unknown; channelFiles?: unknown }): boolean {
  if ([row.filename, row.fileUrl, row.sourceFilePath].some((p) => typeof p === "string" && isTrmPath(p))) return true;
  const files = parseObject(row.channelFiles);
  if (!files) return false;
  return inTrmSplit(files.allMixPath) || channelPathsOf(files).some(inTrmSplit);
}

function playbackAdvice(path: string | null | undefined): string {
  const info = audioFormatInfo(path);
  if (info.isTRM) {
    return "TRM file detected. Can play directly in browser (4-channel AAC). Will auto-convert to MP3 when sending to external APIs.";
  }
  if (info.canPlayDirectly && !info.needsConversionForAPI) return "Ready to play. No conversion needed.";
  if (info.canPlayDirectly) return "Can play directly in browser. Will convert to MP3 for external APIs.";
  return "May need conversion for playback or API use.";
}

/** @public */
export function trmPlaybackInfo(path: string | null | undefined): { title: string; summary: string; bullets: string[] } | null {
  if (!isTrmPath(path)) return null;
  return {
    title: "Direct TRM playback",
    summary: playbackAdvice(path),
    bullets: [
      "Playback uses AAC directly — no conversion delay",
      "Transcription auto-converts to MP3 for Whisper/APIs",
      "All 4 channels available for mixing",
    ],
  };
}

export type BadgeColour = "emerald" | "blue" | "purple" | "cyan" | "teal" | "grey";

/** What the small format badge shows for a path; null for an empty path. */
export function audioFormatBadge(path: string | null | undefined): { label: string; colour: BadgeColour; tooltip: string; trm: boolean } | null {
  if (!path) return null;
  const ext = fileExtension(path);
  if (ext === "trm") return { label: "TRM (4ch)", colour: "emerald", tooltip: "TRM — multi-channel recorder format", trm: true };
  const label =
    ext === "mp3"
      ? "Audio (MP3)"
      : ["m4a", "wav", "aac", "flac", "ogg", "webm"].includes(ext)
        ? `Audio (${ext.toUpperCase()})`
        : ext
          ? ext.toUpperCase()
          : "Audio";
  const colours: Record<string, BadgeColour> = { mp3: "blue", m4a: "purple", wav: "cyan", aac: "teal" };
  return {
    label,
    colour: colours[ext] ?? "grey",
    tooltip: `Source audio (${ext || "unknown"}) — may be converted to MP3 in the pipeline`,
    trm: false,
  };
}

/** The question before a transcript is deleted: it names the transcript and says what stays on disk. */
export function deleteConfirmation(filename: string): string {
  return `Delete the transcript "${filename}"? This cannot be undone.\n\nIts .tavik document and the hidden audio cache beside the recording are kept; delete them in the file manager if you no longer need them.`;
}
