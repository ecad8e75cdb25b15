// The speech-activity analysis stored with a transcript (`activityAnalysis`), parsed for the
// editor and the recipe steps.

interface TimeRange {
  start: number;
  end: number;
}

export interface ParsedActivityAnalysis {
  speechSegments: TimeRange[];
  silencePeriods: TimeRange[];
  activityIntervals: (TimeRange & { avgLevel?: number })[];
  firstSpeechStart?: number;
  scanMethod?: string;
  [field: string]: unknown;
}

const ranges = (value: unknown): TimeRange[] =>
  Array.isArray(value)
    ? value.filter((r): r is TimeRange => !!r && typeof r === "object" && Number.isFinite(r.start) && Number.isFinite(r.end))
    : [];

/** The row's analysis (`activityAnalysis`, else `activity_analysis`; text or object), or null. */
export function parseActivityAnalysisFromTranscript(row: Record<string, unknown> | null | undefined): ParsedActivityAnalysis | null {
  const stored = row?.activityAnalysis ?? row?.activity_analysis;
  if (stored === null || stored === undefined || stored === "") return null;
  let value: unknown = stored;
  if (typeof stored === "string") {
    try {
      value = JSON.parse(stored);
    } catch {
      return null;
    }
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  return {
    ...v,
    speechSegments: ranges(v.speechSegments),
    silencePeriods: ranges(v.silencePeriods),
    activityIntervals: ranges(v.activityIntervals),
    firstSpeechStart: typeof v.firstSpeechStart === "number" && Number.isFinite(v.firstSpeechStart) ? v.firstSpeechStart : undefined,
    scanMethod: typeof v.scanMethod === "string" ? v.scanMethod : undefined,
  };
}
