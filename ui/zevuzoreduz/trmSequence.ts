// A hearing recorded as a series of TRM files: order them by the recording time in their names,
// infer the recorder's segment step, report likely gaps and odd lengths, and plan the joined
// transcript's name, start and segment manifest. Times in file names are local times.
import { ffprobeAudio } from "../client";
import { baseName, isTrmFile, orderTrmPathsByRecordingTime, parseRecordingTimeFromFilename, type RecordingTime } from "../common/recordingTime";

export { baseName, isTrmFile, orderTrmPathsByRecordingTime, parseRecordingTimeFromFilename } from "../common/recordingTime";
export type { RecordingTime } from "../common/recordingTime";

interface TrmSegment {
  path: string;
  basename: string;
  parsedStart: RecordingTime;
  probedDurationSec: number;
  globalStartSec: number;
}

interface TrmGap {
  afterPath: string;
  afterBasename: string;
  expectedStart: Date;
  actualNextStart: Date;
  missingMinutes: number;
}

export interface TrmSequenceAnalysis {
  orderedPaths: string[];
  segments: TrmSegment[];
  wallClockStart?: Date;
  wallClockEnd?: Date;
  totalDurationSec: number;
  inferredStepMinutes?: number;
  gaps: TrmGap[];
  warnings: string[];
}

export interface TrmSegmentManifestEntry {
  path: string;
  basename: string;
  scheduledStartAt: string | null;
  globalStartSec: number;
  durationSec: number;
}

export interface TrmJoinPlan {
  orderedPaths: string[];
  displayFilename?: string;
  scheduledStartAt?: string | null;
  sourceSegmentManifestJson?: string;
}

const SEGMENT_STEP_CANDIDATES_MIN = [3, 5, 10, 15];
const STEP_TOLERANCE_MIN = 1;
const DURATION_TOLERANCE_SEC = 60;

export function recordingTimeIso(time: RecordingTime | undefined): string | null {
  return time?.detected && time.timestamp ? time.timestamp.toISOString() : null;
}

/** @public */
export function formatRecordingTime(time: RecordingTime): string {
  if (!time.detected || !time.timestamp) return "";
  return time.timestamp.toLocaleString("en-US", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    hour12: false,
  });
}

export function inferSegmentStepMinutes(startDiffsMinutes: readonly number[]): number | undefined {
  const diffs = startDiffsMinutes.filter((d) => d > 0);
  if (diffs.length === 0) return undefined;
  const needed = Math.ceil(diffs.length / 2);
  for (const candidate of SEGMENT_STEP_CANDIDATES_MIN) {
    if (diffs.filter((d) => Math.abs(d - candidate) <= STEP_TOLERANCE_MIN).length >= needed) return candidate;
  }
  const sorted = [...diffs].sort((x, y) => x - y);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const MINUTE_MS = 60_000;

export function analyzeTrmSequence(paths: readonly string[], durationsByPath: ReadonlyMap<string, number>): TrmSequenceAnalysis {
  const trm = paths.filter(isTrmFile);
  if (trm.length === 0) {
    return { orderedPaths: [], segments: [], totalDurationSec: 0, gaps: [], warnings: ["No TRM files in selection"] };
  }
  const orderedPaths = orderTrmPathsByRecordingTime(trm);
  const warnings: string[] = [];
  let running = 0;
  const segments: TrmSegment[] = orderedPaths.map((path) => {
    const probedDurationSec = durationsByPath.get(path) ?? 0;
    const segment = {
      path,
      basename: baseName(path),
      parsedStart: parseRecordingTimeFromFilename(path),
      probedDurationSec,
      globalStartSec: running,
    };
    running += probedDurationSec;
    return segment;
  });
  const totalDurationSec = running;

  const untimed = segments.filter((s) => !s.parsedStart.detected).length;
  if (untimed > 0) {
    warnings.push(`${untimed} file(s) have no parseable recording time in the filename — using path order as tie-break`);
  }
  if (untimed > segments.length / 2) {
    warnings.push("More than half of TRM files lack parseable timestamps — join order may be unreliable");
  }

  const timed = segments.filter((s) => s.parsedStart.timestamp);
  const diffs = timed
    .slice(1)
    .map((s, i) => (s.parsedStart.timestamp!.getTime() - timed[i].parsedStart.timestamp!.getTime()) / MINUTE_MS);
  const step = inferSegmentStepMinutes(diffs);
  const gaps: TrmGap[] = [];
  if (step !== undefined) {
    diffs.forEach((diff, i) => {
      if (diff <= step + STEP_TOLERANCE_MIN) return;
      const before = timed[i];
      gaps.push({
        afterPath: before.path,
        afterBasename: before.basename,
        expectedStart: new Date(before.parsedStart.timestamp!.getTime() + step * MINUTE_MS),
        actualNextStart: timed[i + 1].parsedStart.timestamp!,
        missingMinutes: Math.round(diff - step),
      });
    });
    for (const s of segments) {
      if (s.probedDurationSec > 0 && Math.abs(s.probedDurationSec - step * 60) > DURATION_TOLERANCE_SEC) {
        warnings.push(
          `${s.basename}: probed duration (${Math.round(s.probedDurationSec / 60)} min) differs from typical step (${step} min)`,
        );
      }
    }
  }

  const wallClockStart = timed[0]?.parsedStart.timestamp;
  const wallClockEnd = wallClockStart
    ? totalDurationSec > 0
      ? new Date(wallClockStart.getTime() + totalDurationSec * 1000)
      : timed[timed.length - 1].parsedStart.timestamp
    : undefined;
  return { orderedPaths, segments, wallClockStart, wallClockEnd, totalDurationSec, inferredStepMinutes: step, gaps, warnings };
}

function australianDateTime(date: Date): string {
  return date.toLocaleString("en-AU", {
    day: "2-digit",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  });
}

export function australianClock(date: Date): string {
  return date.toLocaleTimeString("en-AU", { hour: "2-digit", minute: "2-digit", hour12: false });
}

export function summarizeTrmSequence(analysis: TrmSequenceAnalysis): string {
  const n = analysis.orderedPaths.length;
  if (n === 0) return "";
  const parts = [`${n} TRM ${n === 1 ? "file" : "files"}`];
  if (analysis.wallClockStart) {
    const end = analysis.wallClockEnd ?? analysis.wallClockStart;
    parts.push(`${australianDateTime(analysis.wallClockStart)} → ${australianDateTime(end)}`);
  }
  const minutes = Math.round(analysis.totalDurationSec / 60);
  if (minutes > 0) parts.push(`${minutes} min total`);
  return parts.join(" · ");
}

function compactTime(date: Date): string {
  const two = (v: number) => String(v).padStart(2, "0");
  return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}`;
}

export function joinedTrmDisplayName(orderedPaths: readonly string[], analysis: TrmSequenceAnalysis): string {
  if (orderedPaths.length <= 1) return orderedPaths.length ? baseName(orderedPaths[0]) : "Unknown.trm";
  const first = baseName(orderedPaths[0]);
  const inner = /_\d{8}-\d{4}_/.exec(first);
  const prefix = inner ? first.slice(0, inner.index) : first.replace(/_\d{8}-\d{4}\.trm$/i, "");
  const { wallClockStart: start, wallClockEnd: end } = analysis;
  let range = "joined";
  if (start) {
    const s = compactTime(start);
    const e = end ? compactTime(end) : s;
    range = s === e ? s : `${s}_to_${e}`;
  }
  const body = `${range}_(${orderedPaths.length}files).trm`;
  return prefix ? `${prefix}_${body}` : body;
}

function sequenceScheduledStartAt(analysis: TrmSequenceAnalysis): string | null {
  return analysis.wallClockStart ? analysis.wallClockStart.toISOString() : null;
}

export function buildTrmSegmentManifest(analysis: TrmSequenceAnalysis): TrmSegmentManifestEntry[] {
  return analysis.segments.map((s) => ({
    path: s.path,
    basename: s.basename,
    scheduledStartAt: recordingTimeIso(s.parsedStart),
    globalStartSec: s.globalStartSec,
    durationSec: s.probedDurationSec,
  }));
}

function probedSeconds(reply: unknown): number {
  const format = (reply as { format?: { duration?: unknown; Duration?: unknown } } | null)?.format;
  const seconds = Number(format?.duration ?? format?.Duration);
  return Number.isFinite(seconds) ? seconds : 0;
}

/** One probe per path, all at once; a failed probe counts as zero seconds. */
async function probeTrmDurations(paths: readonly string[]): Promise<Map<string, number>> {
  const seconds = await Promise.all(paths.map((p) => ffprobeAudio(p).then(probedSeconds, () => 0)));
  return new Map(paths.map((p, i) => [p, seconds[i]]));
}

export async function analyzeTrmSelection(paths: readonly string[]): Promise<TrmSequenceAnalysis> {
  const trm = paths.filter(isTrmFile);
  const durations = trm.length ? await probeTrmDurations(trm) : new Map<string, number>();
  return analyzeTrmSequence(paths, durations);
}

export async function planTrmJoin(paths: readonly string[]): Promise<TrmJoinPlan> {
  if (paths.filter(isTrmFile).length <= 1) return { orderedPaths: orderTrmPathsByRecordingTime(paths) };
  const analysis = await analyzeTrmSelection(paths);
  const orderedPaths = analysis.orderedPaths.length ? analysis.orderedPaths : orderTrmPathsByRecordingTime(paths);
  return {
    orderedPaths,
    displayFilename: joinedTrmDisplayName(orderedPaths, analysis),
    scheduledStartAt: sequenceScheduledStartAt(analysis),
    sourceSegmentManifestJson: JSON.stringify(buildTrmSegmentManifest(analysis)),
  };
}

export function readTrmSegmentManifest(notesJson: string | null | undefined): TrmSegmentManifestEntry[] {
  if (!notesJson) return [];
  try {
    const notes: unknown = JSON.parse(notesJson);
    if (!notes || typeof notes !== "object" || Array.isArray(notes)) return [];
    const list = (notes as { trmSegmentManifest?: unknown }).trmSegmentManifest;
    if (!Array.isArray(list)) return [];
    return list.filter(
      (e): e is TrmSegmentManifestEntry => !!e && typeof e === "object" && typeof (e as { path?: unknown }).path === "string",
    );
  } catch {
    return [];
  }
}

export function sourceAudioPathsOfTranscript(row: Record<string, unknown> | null | undefined): string[] {
  if (!row) return [];
  const notes = (row.notesJson ?? row.notes_json) as string | null | undefined;
  const manifest = readTrmSegmentManifest(typeof notes === "string" ? notes : null);
  if (manifest.length) return manifest.map((e) => e.path);
  const single = row.sourceFilePath || row.fileUrl;
  return typeof single === "string" && single ? [single] : [];
}
