// The list page's own rules: filters, counters, job percentages, the timing record of an ended job,
// and the readiness check that decides whether a transcript can open in the proofreader.
import type { JobSnapshot, Transcript, WaveformPeaksDto } from "../client";
import { channelPathsOf, isSettledStatus, isTrmTranscript, parseChannelFiles, type TranscriptListRow } from "./listModel";

const REFRESH_WORKING_MS = 10_000;
const REFRESH_IDLE_MS = 12_000;

export type SortKey = "date" | "name" | "status";
export type SortOrder = "asc" | "desc";

export const STATUS_FILTERS = [
  { value: "all", label: "All Status" },
  { value: "COMPLETED", label: "Completed" },
  { value: "AUDIO_ONLY", label: "Audio only" },
  { value: "CONVERTING_AUDIO", label: "Converting" },
  { value: "TRANSCRIBED", label: "Transcribing" },
  { value: "LLM_PROCESSING", label: "LLM Processing" },
  { value: "ERROR", label: "Error" },
] as const;

export function filterAndSortRows(
  rows: readonly TranscriptListRow[],
  { searchTerm, statusFilter, sortBy, sortOrder }: { searchTerm: string; statusFilter: string; sortBy: SortKey; sortOrder: SortOrder },
): TranscriptListRow[] {
  const term = searchTerm.toLowerCase();
  const kept = rows.filter(
    (r) => r.filename.toLowerCase().includes(term) && (statusFilter === "all" || r.status === statusFilter),
  );
  const time = (r: TranscriptListRow) => (r.createdAt ? new Date(r.createdAt).getTime() || 0 : 0);
  const compare =
    sortBy === "date"
      ? (a: TranscriptListRow, b: TranscriptListRow) => time(a) - time(b)
      : sortBy === "name"
        ? (a: TranscriptListRow, b: TranscriptListRow) => a.filename.localeCompare(b.filename)
        : (a: TranscriptListRow, b: TranscriptListRow) => a.status.localeCompare(b.status);
  kept.sort(compare);
  return sortOrder === "desc" ? kept.reverse() : kept;
}

export interface RowCounters {
  total: number;
  done: number;
  working: number;
  errors: number;
}

/** Counts every row, filtered or not; audio-only rows count only in the total. */
export function countRows(rows: readonly TranscriptListRow[]): RowCounters {
  const counters = { total: rows.length, done: 0, working: 0, errors: 0 };
  for (const r of rows) {
    const s = r.status.toUpperCase();
    if (s === "COMPLETED") counters.done++;
    else if (s === "ERROR") counters.errors++;
    else if (s !== "AUDIO_ONLY") counters.working++;
  }
  return counters;
}

export const refreshIntervalMs = (rows: readonly TranscriptListRow[]) =>
  rows.some((r) => !isSettledStatus(r.status)) ? REFRESH_WORKING_MS : REFRESH_IDLE_MS;

/** The percentages of each transcript's running jobs: transcript id → job id → percent. */
export type RunningJobPcts = Readonly<Record<string, Readonly<Record<string, number>>>>;

/**
 * A running job's percentage never goes down while the page lives; an ended job's is dropped. A
 * job's percentage says how far that one job is (a waveform, a split, a chunk's recognition), not
 * the whole run, and one that has ended says nothing of the work that follows.
 */
export function noteJobPct(previous: RunningJobPcts, job: JobSnapshot): RunningJobPcts {
  const id = job.transcriptId;
  if (!id) return previous;
  const jobs = previous[id] ?? {};
  if (isEndedJob(job)) {
    if (!(job.id in jobs)) return previous;
    const { [job.id]: _ended, ...rest } = jobs;
    return { ...previous, [id]: rest };
  }
  if (typeof job.pct !== "number" || !Number.isFinite(job.pct)) return previous;
  const pct = Math.max(jobs[job.id] ?? 0, Math.min(100, Math.max(0, Math.round(job.pct))));
  return pct === jobs[job.id] ? previous : { ...previous, [id]: { ...jobs, [job.id]: pct } };
}

/** Per transcript, the furthest of its running jobs. */
export function jobPctByTranscript(running: RunningJobPcts): Record<string, number> {
  return Object.fromEntries(Object.entries(running).flatMap(([id, jobs]) => (Object.keys(jobs).length > 0 ? [[id, Math.max(...Object.values(jobs))]] : [])));
}

export const isEndedJob = (job: JobSnapshot) => ["done", "failed", "cancelled"].includes(String(job.status).toLowerCase());

export function jobTimingEvent(job: JobSnapshot, now: number) {
  const queuedAt = job.queuedAt ?? now;
  const startedAt = job.startedAt ?? queuedAt;
  const endedAt = job.endedAt ?? now;
  return {
    kind: "timing.job",
    value: {
      jobId: job.id || "unknown",
      jobKind: job.kind || "unknown",
      queuedAt,
      startedAt,
      endedAt,
      durationMs: Math.max(0, endedAt - startedAt),
      success: String(job.status).toLowerCase() === "done",
    },
  };
}

// ---- readiness ----

export interface ReadinessState {
  transcript: Transcript;
  hasText: boolean;
  hasWaveformPeaks: boolean;
  hasChannelData: boolean;
  isTRM: boolean;
}

export interface ReadinessCheck extends ReadinessState {
  ready: boolean;
  allowOpenDespiteError: boolean;
}

const hasTranscriptText = (row: Transcript) => !!(row.hasRawJson || row.rawJson || row.fullText || row.renderedText);

function hasTrmChannelData(row: Transcript): boolean {
  const files = parseChannelFiles(row.channelFiles);
  const paths = channelPathsOf(files);
  if (!files || paths.length === 0) return false;
  const peaks = parseChannelFiles(row.channelPeaksJson);
  return !!peaks && Object.keys(peaks).length >= paths.length;
}

export async function checkTranscriptReadiness(
  row: Transcript,
  getPeaks: (id: string) => Promise<WaveformPeaksDto | null>,
): Promise<ReadinessCheck> {
  const hasText = hasTranscriptText(row);
  const isTRM = isTrmTranscript(row);
  const hasChannelData = !isTRM || hasTrmChannelData(row);
  let hasWaveformPeaks = false;
  try {
    const peaks = await getPeaks(row.id);
    hasWaveformPeaks = Array.isArray(peaks?.min) && peaks.min.length > 0;
  } catch {
    hasWaveformPeaks = false;
  }
  const status = String(row.status ?? "");
  const audioOnlyOpen = status === "AUDIO_ONLY" && !hasText && !!(row.sourceFilePath || row.fileUrl);
  const ready = (audioOnlyOpen || (hasText && hasWaveformPeaks)) && (!isTRM || hasChannelData) && status !== "ERROR";
  return {
    transcript: row,
    hasText,
    hasWaveformPeaks,
    hasChannelData,
    isTRM,
    ready,
    allowOpenDespiteError: status === "ERROR" && hasText,
  };
}

export function overallReadiness(state: Pick<ReadinessState, "hasText" | "hasWaveformPeaks" | "hasChannelData" | "isTRM">): number {
  const total = state.isTRM ? 3 : 2;
  const done = Number(state.hasText) + Number(state.hasWaveformPeaks) + (state.isTRM ? Number(state.hasChannelData) : 0);
  return Math.min(100, Math.round((100 * done) / total));
}

export function readinessSignature(check: ReadinessState): string {
  const t = check.transcript;
  const len = (v: unknown) => (typeof v === "string" ? v.length : 0);
  return [check.hasText, check.hasWaveformPeaks, check.hasChannelData, check.isTRM, t.status, len(t.channelFiles), len(t.stepResults)].join("|");
}

function activityTime(date: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

const MAX_ACTIVITY_LINES = 15;

export function pushActivity(lines: readonly string[], line: string, date: Date): string[] {
  return [...lines, `[${activityTime(date)}] ${line}`].slice(-MAX_ACTIVITY_LINES);
}

export function waitingLine(filename: string, isTRM: boolean): string {
  return `“${filename}”: waiting for ${isTRM ? "text, waveform, and TRM per-channel data" : "text and waveform"}…`;
}

export function progressLine(check: ReadinessState): string {
  const parts = [
    check.hasText ? "transcript text ready" : "waiting for transcript text",
    check.hasWaveformPeaks ? "waveform peaks ready" : "waveform peaks pending",
  ];
  if (check.isTRM) parts.push(check.hasChannelData ? "TRM channel data ready" : "TRM channel peaks / split paths pending");
  parts.push(`job status: ${String(check.transcript.status ?? "")}`);
  return parts.join(" · ");
}

export function slowPreparationNotice(check: ReadinessState): string | null {
  const parts: string[] = [];
  if (check.hasText && !check.hasWaveformPeaks) parts.push("Waveform peaks may be unavailable for this file format.");
  if (check.isTRM && !check.hasChannelData) parts.push("Per-channel TRM peaks may be unavailable for this file format.");
  return parts.length ? parts.join(" ") : null;
}

const PERMANENT_PEAK_ERRORS = ["AVI video files are not supported", "not supported for waveform", "No readable audio file on disk for waveform peaks"];

/** Failures that asking again cannot fix. */
export const isPermanentPeakError = (error: string) =>
  PERMANENT_PEAK_ERRORS.some((p) => error.toLowerCase().includes(p.toLowerCase()));

export const editorTabLabel = (row: { caseTitle?: unknown; filename?: unknown }) =>
  (typeof row.caseTitle === "string" && row.caseTitle) || (typeof row.filename === "string" ? row.filename : "");

/**
 * The text the copy and Q&A actions take from a full row: the editor's saves write `fullText` and
 * `renderedText`, so they hold the edited text; a scrubbed pipeline text only stands in without them.
 */
export const rowCopyText = (row: Record<string, unknown> | null | undefined) =>
  String(row?.fullText || row?.renderedText || row?.llmScrubbed || "");
