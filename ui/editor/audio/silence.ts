// Silence intervals read off the words (long gaps and "[silence]" words), and the lookup the
// transport runs every frame.
import { DEFAULT_VAD_SILENCE_MIN_GAP_SEC, mergeSilenceIntervals, type SilenceInterval } from "../../common/silenceIntervals";

export function computeSilenceIntervalsFromWords(
  words: readonly { start: number; end: number; word?: string }[],
  minGapSec = DEFAULT_VAD_SILENCE_MIN_GAP_SEC,
): SilenceInterval[] {
  const timed = words.filter((w) => Number.isFinite(w.start) && Number.isFinite(w.end) && w.start < w.end).sort((a, b) => a.start - b.start);
  const found: { start: number; end: number }[] = [];
  let previousEnd = 0;
  for (const w of timed) {
    const text = (w.word ?? "").trim();
    if ((text === "" || text === "[silence]") && w.end - w.start >= minGapSec) found.push({ start: w.start, end: w.end });
    if (w.start - previousEnd >= minGapSec) found.push({ start: previousEnd, end: w.start });
    previousEnd = Math.max(previousEnd, w.end);
  }
  return mergeSilenceIntervals(found, minGapSec);
}

/** The interval with start <= t < end, by binary search over intervals sorted by start. */
export function findSilenceIntervalAt(t: number, intervals: readonly SilenceInterval[]): SilenceInterval | null {
  let lo = 0;
  let hi = intervals.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const i = intervals[mid];
    if (t < i.start) hi = mid - 1;
    else if (t >= i.end) lo = mid + 1;
    else return i;
  }
  return null;
}
