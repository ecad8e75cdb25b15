// The speech-activity analysis stored with a transcript (`activityAnalysis`), parsed for the
// editor and the recipe steps, and turned back into the form the recipe steps hand on.

interface TimeRange {
  start: number;
  end: number;
}

export interface ParsedActivityAnalysis {
  firstSpeechStart: number;
  activityIntervals: (TimeRange & { avgLevel: number })[];
  silencePeriods: TimeRange[];
  speechSegments: TimeRange[];
  scanMethod?: string;
  firstSpeechText?: string;
  recordingStartTime?: string;
}

/** The form the recipe steps hand on: the parsed analysis without its speech segments. @public */
export interface ActivityAnalysisJson {
  firstSpeechStart: number;
  recordingStartTime?: string;
  activityIntervals: (TimeRange & { avgLevel: number })[];
  silencePeriods: TimeRange[];
  scanMethod: string;
}

/** A speech scan as the command client gives it. @public */
export interface SpeechScanLike {
  speechSegments: { start: number; end: number; confidence?: number | null }[];
  silencePeriods: TimeRange[];
  activityIntervals: (TimeRange & { avgLevel: number })[];
  firstSpeechStart: number;
  method: string;
}

type Fields = Record<string, unknown>;
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const validRange = (value: unknown): value is TimeRange => isFields(value) && finite(value.start) && finite(value.end) && value.end > value.start;
const rangesOf = (value: unknown): TimeRange[] => (Array.isArray(value) ? value.filter(validRange).map((r) => ({ start: r.start, end: r.end })) : []);
const text = (value: unknown) => (typeof value === "string" ? value : undefined);
const SEGMENT_DEFAULT_LEVEL = 0.7;

/** An analysis from JSON text or an already parsed object; null for nothing usable. @public */
export function parseActivityAnalysisFromJson(value: unknown): ParsedActivityAnalysis | null {
  let parsed = value;
  if (typeof value === "string") {
    const trimmed = value.trim();
    if (trimmed === "") return null;
    try {
      parsed = JSON.parse(trimmed);
    } catch {
      return null;
    }
  }
  if (!isFields(parsed)) return null;
  const activityIntervals = (Array.isArray(parsed.activityIntervals) ? (parsed.activityIntervals as unknown[]) : [])
    .filter((r): r is TimeRange & { avgLevel?: unknown } => validRange(r))
    .map((r) => ({ start: r.start, end: r.end, avgLevel: finite(r.avgLevel) ? r.avgLevel : 0 }));
  const silencePeriods = rangesOf(parsed.silencePeriods);
  const speechSegments = activityIntervals.length > 0 ? activityIntervals.map(({ start, end }) => ({ start, end })) : rangesOf(parsed.speechSegments);
  const firstSpeechStart = finite(parsed.firstSpeechStart) ? parsed.firstSpeechStart : (speechSegments[0]?.start ?? 0);
  const scanMethod = text(parsed.scanMethod) ?? text(parsed.method);
  if (speechSegments.length === 0 && silencePeriods.length === 0 && activityIntervals.length === 0 && firstSpeechStart === 0 && scanMethod === undefined) return null;
  const analysis: ParsedActivityAnalysis = { firstSpeechStart, activityIntervals, silencePeriods, speechSegments };
  if (scanMethod !== undefined) analysis.scanMethod = scanMethod;
  const firstSpeechText = text(parsed.firstSpeechText);
  if (firstSpeechText !== undefined) analysis.firstSpeechText = firstSpeechText;
  const recordingStartTime = text(parsed.recordingStartTime);
  if (recordingStartTime !== undefined) analysis.recordingStartTime = recordingStartTime;
  return analysis;
}

/** The row's analysis (`activityAnalysis`, else `activity_analysis`; text or object), or null. */
export function parseActivityAnalysisFromTranscript(row: Fields | null | undefined): ParsedActivityAnalysis | null {
  return parseActivityAnalysisFromJson(row?.activityAnalysis ?? row?.activity_analysis);
}

/** A core scan in the parsed form: intervals from the scan, else from its speech segments. @public */
export function speechScanToParsedActivity(scan: SpeechScanLike): ParsedActivityAnalysis {
  const activityIntervals =
    scan.activityIntervals.length > 0
      ? scan.activityIntervals
      : scan.speechSegments.map((s) => ({ start: s.start, end: s.end, avgLevel: finite(s.confidence) ? s.confidence : SEGMENT_DEFAULT_LEVEL }));
  const speechSegments = (scan.speechSegments.length > 0 ? scan.speechSegments : activityIntervals).map(({ start, end }) => ({ start, end }));
  return { firstSpeechStart: scan.firstSpeechStart, activityIntervals, silencePeriods: scan.silencePeriods, speechSegments, scanMethod: scan.method };
}

/** @public */
export function parsedActivityToOutput(parsed: ParsedActivityAnalysis): ActivityAnalysisJson {
  return {
    firstSpeechStart: parsed.firstSpeechStart,
    ...(parsed.recordingStartTime !== undefined ? { recordingStartTime: parsed.recordingStartTime } : {}),
    activityIntervals: parsed.activityIntervals,
    silencePeriods: parsed.silencePeriods,
    scanMethod: parsed.scanMethod ?? "unknown",
  };
}

/** @public */
export const parsedActivityToJson = (parsed: ParsedActivityAnalysis) => JSON.stringify(parsedActivityToOutput(parsed));

const VAD_LABELS: Record<string, string | null> = {
  unknown: null,
  earshot: "earshot",
  silero: "Silero",
  ffmpeg_silencedetect: "ffmpeg",
  rms_fallback: "RMS",
  golden_skip: null,
};

/** The label shown for a scan method; none for an unknown or skipped scan. @public */
export function formatVadMethodLabel(method: string | null | undefined): string | undefined {
  if (!method) return undefined;
  const label = VAD_LABELS[method];
  return label === undefined ? method : (label ?? undefined);
}

/** @public */
export const isNativeVadMethod = (method: string | null | undefined) => method === "earshot" || method === "silero";
