// Inventing and repairing word timings: tokens spread over a span (by waveform energy when peaks
// are at hand), overlaps and implausible lengths smoothed, gaps filled. All on copies.
import type { PeaksLike, TimeSpan, TokenTimingHints } from "./types";

const MIN_TOKEN_SEC = 0.001;
const MIN_WORD_SEC = 0.04;
const MAX_WORD_SEC = 3.5;
const DEFAULT_SEC_PER_CHAR = 0.08;
const FILL_DEFAULT_WORD_SEC = 0.35;
const SMOOTH_NEIGHBOURS = 5;

type Timed = { start: number; end: number; word?: string };

const isPeaks = (value: unknown): value is PeaksLike =>
  !!value && typeof value === "object" && Array.isArray((value as PeaksLike).min) && Array.isArray((value as PeaksLike).max);

function usablePeaks(peaks: PeaksLike | null | undefined): PeaksLike | null {
  if (!isPeaks(peaks) || !(peaks.duration > 0)) return null;
  return Math.min(peaks.min.length, peaks.max.length) > 0 ? peaks : null;
}

function letterCount(token: string): number {
  const letters = (token.match(/[\p{L}\p{N}]/gu) ?? []).length;
  return Math.max(1, letters || token.length);
}

function evenSplit(tokens: readonly string[], start: number, length: number) {
  const each = length / tokens.length;
  return tokens.map((token, i) => ({ token, start: start + i * each, end: start + (i + 1) * each }));
}

function withoutPeaks(tokens: readonly string[], start: number, end: number, length: number, hints: TokenTimingHints) {
  const { tokenWeightFn, secPerChar = 0 } = hints;
  if (!tokenWeightFn && !(secPerChar > 0)) return evenSplit(tokens, start, length);
  const weights = tokens.map((t) => (tokenWeightFn ? Math.max(MIN_TOKEN_SEC, tokenWeightFn(t)) : letterCount(t) * secPerChar));
  const sum = weights.reduce((a, b) => a + b, 0);
  const scale = sum > length ? length / sum : 1;
  let cursor = start;
  return tokens.map((token, i) => {
    const from = cursor;
    cursor = Math.min(end, from + Math.max(MIN_TOKEN_SEC, weights[i] * scale));
    return { token, start: from, end: cursor };
  });
}

const energy = (peaks: PeaksLike, bin: number) => Math.abs(peaks.min[bin] ?? 0) + Math.abs(peaks.max[bin] ?? 0);

/** Moves each boundary between tokens onto the loudest bin near it, when that lies within tolerance. */
function snapToPeaks(out: { token: string; start: number; end: number }[], peaks: PeaksLike, end: number, tolerance: number) {
  const bins = Math.min(peaks.min.length, peaks.max.length);
  const binSec = peaks.duration / bins;
  const radius = Math.max(1, Math.ceil(tolerance / binSec));
  const binOf = (t: number) => Math.min(bins - 1, Math.max(0, Math.floor((t / peaks.duration) * bins)));
  for (let i = 1; i < out.length; i += 1) {
    const centre = binOf(out[i].start);
    let loudest = -1;
    for (let b = Math.max(0, centre - radius); b <= Math.min(bins - 1, centre + radius); b += 1) {
      if (loudest < 0 || energy(peaks, b) > energy(peaks, loudest)) loudest = b;
    }
    const c = (loudest + 0.5) * binSec;
    if (Math.abs(c - out[i].start) > tolerance) continue;
    const boundary = Math.max(Math.min(c, end), out[i - 1].start + MIN_TOKEN_SEC);
    out[i - 1].end = boundary;
    out[i].start = boundary;
  }
}

export function distributeTokenTimings(
  tokens: readonly string[],
  start: number,
  end: number,
  hintsOrPeaks?: TokenTimingHints | PeaksLike | null,
): { token: string; start: number; end: number }[] {
  if (tokens.length === 0) return [];
  const hints: TokenTimingHints = isPeaks(hintsOrPeaks) ? { peaks: hintsOrPeaks } : (hintsOrPeaks ?? {});
  const length = Math.max(MIN_TOKEN_SEC, end - start);
  const peaks = usablePeaks(hints.peaks);
  if (!peaks) return withoutPeaks(tokens, start, end, length, hints);

  const bins = Math.min(peaks.min.length, peaks.max.length);
  const binOf = (t: number) => Math.min(bins - 1, Math.max(0, Math.floor((t / peaks.duration) * bins)));
  const first = binOf(start);
  const last = Math.max(first + 1, binOf(end));
  const energies: number[] = [];
  for (let b = first; b <= last; b += 1) energies.push(energy(peaks, b) + 0.0001);
  const total = energies.reduce((a, b) => a + b, 0);
  let out: { token: string; start: number; end: number }[];
  if (last > bins - 1 || !(total > 0)) {
    out = withoutPeaks(tokens, start, end, length, hints);
  } else {
    const binStarts: number[] = [];
    let cursor = start;
    for (const e of energies) {
      binStarts.push(cursor);
      cursor += (length * e) / total;
    }
    const g = binStarts.length;
    const weights = tokens.map((t) =>
      hints.tokenWeightFn ? Math.max(MIN_TOKEN_SEC, hints.tokenWeightFn(t)) : (hints.secPerChar ?? 0) > 0 ? letterCount(t) : 1,
    );
    const weightSum = weights.reduce((a, b) => a + b, 0);
    let before = 0;
    out = tokens.map((token, i) => {
      const f0 = weightSum > 0 ? before / weightSum : i / tokens.length;
      before += weights[i];
      const f1 = weightSum > 0 ? before / weightSum : (i + 1) / tokens.length;
      const firstBin = Math.min(g - 1, Math.floor(f0 * g));
      const lastBin = Math.min(g - 1, Math.max(firstBin, Math.ceil(f1 * g) - 1));
      const from = binStarts[firstBin];
      const to = lastBin === g - 1 ? end : binStarts[lastBin + 1];
      return { token, start: from, end: Math.min(end, Math.max(from + MIN_TOKEN_SEC, to)) };
    });
    out[out.length - 1].end = end;
  }
  const tolerance = hints.peakSnapToleranceSec ?? 0;
  if (tolerance > 0) snapToPeaks(out, peaks, end, tolerance);
  out[0].start = Math.max(out[0].start, start);
  out[out.length - 1].end = end;
  return out;
}

// ---- repairs of word lists ----

const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);

function repairSpan<T extends Timed>(word: T): T {
  const start = finite(word.start) ? word.start : 0;
  let end = finite(word.end) ? word.end : start + MIN_WORD_SEC;
  if (end <= start) end = start + MIN_WORD_SEC;
  return { ...word, start, end };
}

function resolveOverlaps<T extends Timed>(words: T[]): void {
  for (let i = 1; i < words.length; i += 1) {
    const prev = words[i - 1];
    const word = words[i];
    if (word.start >= prev.end) continue;
    const mid = (word.start + prev.end) / 2;
    prev.end = mid;
    word.start = mid;
    if (prev.end <= prev.start) prev.end = prev.start + MIN_WORD_SEC;
    if (word.end <= word.start) word.end = word.start + MIN_WORD_SEC;
  }
}

const charCount = (word: Timed) => Math.max(1, (word.word ?? "").trim().length);
const clampWordSec = (sec: number) => Math.min(MAX_WORD_SEC, Math.max(MIN_WORD_SEC, sec));

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** @public */
export function smoothWordDurations<T extends Timed>(input: readonly T[], pull = 0.12): T[] {
  const words = input.map(repairSpan);
  resolveOverlaps(words);
  for (let i = 0; i < words.length; i += 1) {
    const rates: number[] = [];
    for (let j = Math.max(0, i - SMOOTH_NEIGHBOURS); j <= Math.min(words.length - 1, i + SMOOTH_NEIGHBOURS); j += 1) {
      const sec = words[j].end - words[j].start;
      if (sec >= MIN_WORD_SEC && sec <= MAX_WORD_SEC) rates.push(sec / charCount(words[j]));
    }
    const target = clampWordSec((rates.length ? median(rates) : DEFAULT_SEC_PER_CHAR) * charCount(words[i]));
    const old = words[i].end - words[i].start;
    const next = clampWordSec(old + pull * (target - old));
    // centred on the old midpoint, but never before the recording starts
    const start = Math.max(0, (words[i].start + words[i].end) / 2 - next / 2);
    words[i].start = start;
    words[i].end = start + next;
  }
  resolveOverlaps(words);
  return words;
}

function cutLastToDuration(words: Timed[], duration: number) {
  const last = words[words.length - 1];
  last.end = Math.min(last.end, duration);
  if (last.end <= last.start) last.end = Math.min(duration, last.start + MIN_WORD_SEC);
}

export function sanitizeWordTimings<T extends Timed>(input: readonly T[], duration?: number | null, pull = 0.12): T[] {
  const words = input.map(repairSpan);
  for (let i = 1; i < words.length; i += 1) {
    const floor = Math.max(words[i - 1].end, words[i - 1].start);
    if (words[i].start >= floor) continue;
    words[i].start = floor;
    words[i].end = Math.max(words[i].end, floor + MIN_WORD_SEC);
  }
  const bounded = finite(duration) && duration > 0;
  if (bounded && words.length > 0) {
    const last = words[words.length - 1];
    last.end = Math.min(last.end, duration);
    if (last.start > duration - MIN_WORD_SEC) last.start = Math.max(0, duration - MIN_WORD_SEC);
    if (last.end <= last.start) last.end = Math.min(duration, last.start + MIN_WORD_SEC);
  }
  const smoothed = smoothWordDurations(words, pull);
  if (bounded && smoothed.length > 0) cutLastToDuration(smoothed, duration);
  return smoothed;
}

const hasValidTimes = (w: Partial<TimeSpan>) => finite(w.start) && finite(w.end) && w.end > w.start;

export function fillMissingTimings<T extends Partial<TimeSpan> & { word?: string }>(input: readonly T[], duration?: number | null): (T & TimeSpan)[] {
  const valid = input.filter(hasValidTimes) as (T & TimeSpan)[];
  const mean = valid.length ? valid.reduce((sum, w) => sum + (w.end - w.start), 0) / valid.length : FILL_DEFAULT_WORD_SEC;
  const latestEnd = valid.reduce((m, w) => Math.max(m, w.end), 0);
  const working = finite(duration) && duration > 0 ? duration : Math.max(latestEnd, mean * input.length);
  const words = input.map((w) => ({ ...w })) as (T & TimeSpan)[];
  let prevEnd = 0;
  for (let i = 0; i < words.length; ) {
    if (hasValidTimes(words[i])) {
      prevEnd = words[i].end;
      i += 1;
      continue;
    }
    let k = i;
    while (k < words.length && !hasValidTimes(words[k])) k += 1;
    const run = k - i;
    const nextStart = k < words.length ? words[k].start : undefined;
    let runEnd: number;
    if (finite(nextStart) && nextStart > prevEnd) {
      runEnd = nextStart;
    } else {
      let each = mean;
      const left = working - prevEnd;
      // a run that would overshoot the recording shares what is left of it
      if (prevEnd + each * run > working && left > 0) each = left / (words.length - i);
      runEnd = prevEnd + each * run;
    }
    const step = (runEnd - prevEnd) / run;
    for (let j = 0; j < run; j += 1) {
      const start = prevEnd + j * step;
      const end = j === run - 1 ? runEnd : start + step;
      words[i + j].start = start;
      words[i + j].end = Math.max(end, start + 0.01);
    }
    prevEnd = words[k - 1].end;
    i = k;
  }
  return sanitizeWordTimings(words, finite(duration) && duration > 0 ? duration : working, 0.1);
}
