// Silence intervals: long stretches without speech that playback may skip. Shared by the editor's
// transport and the recipe package, which reads the same rule off a speech scan.

export interface SilenceInterval {
  start: number;
  end: number;
  durationSec: number;
}

export const DEFAULT_VAD_SILENCE_MIN_GAP_SEC = 10;

const interval = (start: number, end: number): SilenceInterval => ({ start, end, durationSec: end - start });
const usable = (p: { start?: unknown; end?: unknown }): p is { start: number; end: number } =>
  typeof p.start === "number" && typeof p.end === "number" && Number.isFinite(p.start) && Number.isFinite(p.end) && p.start < p.end;

/** Sorted, overlapping or touching intervals joined, those shorter than the minimum gap dropped. */
export function mergeSilenceIntervals(intervals: readonly { start: number; end: number }[], minGapSec = DEFAULT_VAD_SILENCE_MIN_GAP_SEC): SilenceInterval[] {
  const sorted = [...intervals].sort((a, b) => a.start - b.start);
  const kept: { start: number; end: number }[] = [];
  for (const { start, end } of sorted) {
    const last = kept[kept.length - 1];
    if (last && start <= last.end) last.end = Math.max(last.end, end);
    else kept.push({ start, end });
  }
  return kept.filter((i) => i.end - i.start >= minGapSec).map((i) => interval(i.start, i.end));
}

/** The speech scan's silence periods of at least the minimum gap. */
export function computeSilenceIntervalsFromVad(
  periods: readonly { start?: unknown; end?: unknown }[] | null | undefined,
  minGapSec = DEFAULT_VAD_SILENCE_MIN_GAP_SEC,
): SilenceInterval[] {
  const min = Math.max(0, minGapSec);
  return mergeSilenceIntervals((periods ?? []).filter(usable).filter((p) => p.end - p.start >= min), min);
}

export function mergeSilenceIntervalSources(
  a: readonly { start: number; end: number }[],
  b: readonly { start: number; end: number }[],
  minGapSec = DEFAULT_VAD_SILENCE_MIN_GAP_SEC,
): SilenceInterval[] {
  return mergeSilenceIntervals([...a, ...b], minGapSec);
}
