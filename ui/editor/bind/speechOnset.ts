// The speech onset nearest to a time, for marks that should land where a word begins.
import type { ParsedActivityAnalysis } from "../../common/activityAnalysis";

const SNAP_TOLERANCE_SEC = 3;

/** The first speech start and every segment start above 0 within 3 s (inclusive) of t; the earlier candidate wins a tie. */
export function snapToSpeechOnset(analysis: Pick<ParsedActivityAnalysis, "firstSpeechStart" | "speechSegments"> | null | undefined, t: number): number | null {
  if (!analysis) return null;
  const candidates = [analysis.firstSpeechStart, ...analysis.speechSegments.map((s) => s.start)].filter((c) => c > 0);
  let best: number | null = null;
  for (const c of candidates) {
    const distance = Math.abs(c - t);
    if (distance <= SNAP_TOLERANCE_SEC && (best === null || distance < Math.abs(best - t))) best = c;
  }
  return best;
}
