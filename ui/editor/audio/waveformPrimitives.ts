// Drawing primitives of the waveforms: peaks bucketed into bars, composite columns of several
// channels, canvas fitting, and the constants the waveform components share.

/** @public */
export const WAVEFORM_BAR_SPACING_PX = 4;
/** @public */
export const WAVEFORM_MIN_SECONDS_PER_BAR = 1;
/** @public */
export const WAVEFORM_BAR_WIDTH_FRACTION = 0.62;
/** @public */
export const COMPOSITE_GAIN_MAX = 1.2;
/** @public */
export const COMPOSITE_GAIN_MIN = 0.88;
/** @public */
export const COMPOSITE_LEVEL_EPS = 0.00000001;
/** @public */
export const COMPOSITE_STEADY_BONUS = 0.38;
/** @public */
export const COMPOSITE_BURST_RATIO = 1.25;
const BED_SCALE = 0.9;
const BED_OPACITY = 0.18;
const MIN_VISIBLE_PX = 0.25;

/** The channel colours by index modulo 4, negative indices wrapping the same way. */
/** @public */
export const CHANNEL_COLORS = ["#38bdf8", "#4ade80", "#facc15", "#fb7185"] as const;
export const channelColor = (index: number) => CHANNEL_COLORS[((Math.trunc(index) % 4) + 4) % 4];

export { bucketPeaks, downsamplePeaks } from "../../common/peakPooling";

/** Time reports from the playback frame loop reach the sync context at most this often. */
export const TIME_REPORT_THROTTLE_MS = 50;

/** The bins [startBin, endBin) that cover the window [t0, t1] of a recording. */
export function peakBinRange(binCount: number, duration: number, t0: number, t1: number): { startBin: number; endBin: number } {
  const n = Math.max(1, binCount);
  if (!(duration > 0)) return { startBin: 0, endBin: n };
  const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
  const f0 = clamp(t0 / duration, 0, 1);
  const f1 = clamp(t1 / duration, f0, 1);
  const startBin = Math.max(0, Math.floor(f0 * n));
  return { startBin, endBin: Math.min(n, Math.max(startBin + 1, Math.ceil(f1 * n))) };
}

/** One bar per 4 px, never more than one per second of visible audio, at least one. */
export function waveformBarCount(width: number, visibleDuration: number): number {
  return Math.max(1, Math.min(Math.floor(width / WAVEFORM_BAR_SPACING_PX), Math.round(visibleDuration / WAVEFORM_MIN_SECONDS_PER_BAR)));
}

export interface PeakLayer {
  min: ArrayLike<number>;
  max: ArrayLike<number>;
  duration: number;
}

/** The largest absolute peak of the layers over the bins covering the window, at least 1e-8. */
export function maxAbsAmplitude(layers: readonly PeakLayer[], duration: number, t0: number, t1: number): number {
  let peak = COMPOSITE_LEVEL_EPS;
  for (const layer of layers) {
    const bins = Math.min(layer.min.length, layer.max.length);
    if (bins === 0) continue;
    const { startBin, endBin } = peakBinRange(bins, layer.duration > 0 ? layer.duration : duration, t0, t1);
    for (let b = startBin; b < endBin; b += 1) peak = Math.max(peak, Math.abs(layer.min[b] ?? 0), Math.abs(layer.max[b] ?? 0));
  }
  return peak;
}

export interface CanvasMemo {
  width: number;
  height: number;
  ratio: number;
}

/** Backing store at device pixels, context scaled; nothing reallocated while size and ratio hold. */
export function fitCanvasToDevicePixels(
  canvas: { width: number; height: number; style?: { width: string; height: string } },
  context: { setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void },
  width: number,
  height: number,
  memo: CanvasMemo,
  ratio = globalThis.devicePixelRatio || 1,
): boolean {
  if (memo.width === width && memo.height === height && memo.ratio === ratio) return false;
  canvas.width = Math.floor(width * ratio);
  canvas.height = Math.floor(height * ratio);
  if (canvas.style) {
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
  }
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  Object.assign(memo, { width, height, ratio });
  return true;
}

/** The 2D context calls the drawing uses (a recording stand-in serves in tests). */
export interface DrawContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  globalAlpha: number;
  beginPath(): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
}

function barGeometry(width: number, buckets: number, gap: number, fraction: number) {
  const slot = width / buckets;
  const bar = Math.max(1, Math.max(1, slot - gap) * Math.min(1, Math.max(0.15, fraction)));
  return { slot, bar, offset: (slot - bar) / 2 };
}

/** One rectangle per bucket from half − up to half + down, all in one path. */
export function drawPeakBars(ctx: DrawContext, bucketed: { min: ArrayLike<number>; max: ArrayLike<number> }, width: number, half: number, scale: number, gap = 1, fraction = 1): void {
  const k = bucketed.max.length;
  if (k === 0) return;
  const { slot, bar, offset } = barGeometry(width, k, gap, fraction);
  ctx.beginPath();
  for (let u = 0; u < k; u += 1) {
    const up = Math.min(half, Math.abs(bucketed.max[u] ?? 0) * scale);
    const down = Math.min(half, Math.abs(bucketed.min[u] ?? 0) * scale);
    ctx.rect(u * slot + offset, half - up, bar, up + down);
  }
  ctx.fill();
}

export interface CompositeLayer {
  color: string;
  bucketed: { min: ArrayLike<number>; max: ArrayLike<number> };
  gain: number;
}

export interface CompositeColumn {
  color: string;
  max: number;
  min: number;
  displayGain: number;
  bedMax?: number;
  bedMin?: number;
  bedColor?: string;
}

function median(values: number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Per column the layer most active against its own usual level wins; steady layers beat bursty ones. */
export function buildCompositeColumns(layers: readonly CompositeLayer[], bucketCount: number): { columns: CompositeColumn[]; backgroundLayerIndex: number; referenceLevels: number[]; burstShares: number[] } {
  const k = Math.max(1, Math.floor(bucketCount));
  const at = (a: ArrayLike<number>, h: number) => a[h] ?? 0;
  if (layers.length === 0) return { columns: [], backgroundLayerIndex: -1, referenceLevels: [], burstShares: [] };
  if (layers.length === 1) {
    const [l] = layers;
    return {
      columns: Array.from({ length: k }, (_, h) => ({ color: l.color, max: at(l.bucketed.max, h), min: at(l.bucketed.min, h), displayGain: 1 })),
      backgroundLayerIndex: 0,
      referenceLevels: [],
      burstShares: [],
    };
  }
  const envelopes = layers.map((l) => Array.from({ length: k }, (_, h) => Math.max(Math.abs(at(l.bucketed.max, h)), Math.abs(at(l.bucketed.min, h))) * l.gain));
  const positives = envelopes.map((e) => e.filter((v) => v > 0));
  const means = positives.map((p) => (p.length ? p.reduce((a, b) => a + b, 0) / p.length : 0));
  const referenceLevels = positives.map((p, i) => Math.max(COMPOSITE_LEVEL_EPS, 0.6 * median(p) + 0.4 * means[i]));
  let background = 0;
  means.forEach((m, i) => {
    if (m > means[background]) background = i;
  });
  const burstShares = envelopes.map((e, p) => e.filter((v) => v / referenceLevels[p] >= COMPOSITE_BURST_RATIO).length / k);
  const winners: { p: number; level: number }[] = [];
  let L = COMPOSITE_LEVEL_EPS;
  for (let h = 0; h < k; h += 1) {
    let best = 0;
    let bestScore = -Infinity;
    envelopes.forEach((e, p) => {
      const score = (e[h] / referenceLevels[p]) * (1 + COMPOSITE_STEADY_BONUS * (1 - burstShares[p]));
      if (score > bestScore) {
        bestScore = score;
        best = p;
      }
    });
    const level = Math.max(0, bestScore);
    winners.push({ p: best, level });
    L = Math.max(L, level);
  }
  const bg = layers[background];
  const columns = winners.map(({ p, level }, h) => {
    const l = layers[p];
    const column: CompositeColumn = {
      color: l.color,
      max: at(l.bucketed.max, h),
      min: at(l.bucketed.min, h),
      displayGain: COMPOSITE_GAIN_MIN + ((COMPOSITE_GAIN_MAX - COMPOSITE_GAIN_MIN) * level) / L,
    };
    if (p !== background) Object.assign(column, { bedMax: at(bg.bucketed.max, h), bedMin: at(bg.bucketed.min, h), bedColor: bg.color });
    return column;
  });
  return { columns, backgroundLayerIndex: background, referenceLevels, burstShares };
}

/** Beds at 0.18 opacity behind their columns, then each column in its winner's colour. */
export function drawCompositeColumns(ctx: DrawContext, columns: readonly CompositeColumn[], width: number, half: number, scale: number, gap = 1, fraction = 1): void {
  if (columns.length === 0) return;
  const { slot, bar, offset } = barGeometry(width, columns.length, gap, fraction);
  columns.forEach((c, u) => {
    const x = u * slot + offset;
    if (c.bedColor !== undefined) {
      const up = Math.min(half, Math.abs(c.bedMax ?? 0) * scale * BED_SCALE);
      const down = Math.min(half, Math.abs(c.bedMin ?? 0) * scale * BED_SCALE);
      if (up + down > MIN_VISIBLE_PX) {
        const alpha = ctx.globalAlpha;
        ctx.globalAlpha = BED_OPACITY;
        ctx.fillStyle = c.bedColor;
        ctx.fillRect(x, half - up, bar, up + down);
        ctx.globalAlpha = alpha;
      }
    }
    const up = Math.min(half, Math.abs(c.max) * scale * c.displayGain);
    const down = Math.min(half, Math.abs(c.min) * scale * c.displayGain);
    if (up + down <= MIN_VISIBLE_PX) return;
    ctx.fillStyle = c.color;
    ctx.fillRect(x, half - up, bar, up + down);
  });
}

/** How silence periods are hatched: every 8 px, every 16 px past 40 periods, not at all past 80. */
export function silenceHatchSpacingPx(periodCount: number): number | null {
  if (periodCount > 80) return null;
  return periodCount > 40 ? 16 : 8;
}

export interface WaveformWindow {
  start: number;
  duration: number;
}

/** The window after a wheel step: Shift pans, Ctrl or Meta zooms around the pointer; clamped to [2 s, duration]. */
export function wheelWindow(
  window: WaveformWindow,
  total: number,
  wheel: { deltaY: number; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean },
  pointerFraction: number,
): WaveformWindow | null {
  if (!(total > 0)) return null;
  let { start, duration } = window;
  if (wheel.ctrlKey || wheel.metaKey) {
    const pivot = start + pointerFraction * duration;
    const factor = wheel.deltaY < 0 ? 1 / 1.12 : 1.12;
    duration = Math.min(total, Math.max(2, duration * factor));
    start = pivot - pointerFraction * duration;
  } else if (wheel.shiftKey) {
    start += (wheel.deltaY / 220) * duration;
  } else {
    return null;
  }
  duration = Math.min(total, Math.max(2, duration));
  return { start: Math.min(Math.max(0, start), total - duration), duration };
}

export type DragState = { kind: "idle" } | { kind: "dragging"; startTime: number };
export type DragEffect = { seek?: number; selection?: { start: number; end: number } | null };

const MIN_SELECTION_SEC = 0.1;

/** The waveform's pointer rules as a state function: down seeks, a drag over 0.1 s selects, a shorter one clears and seeks back. */
export function waveformPointer(state: DragState, event: { kind: "down" | "move" | "up" | "leave"; time: number }): { state: DragState; effect: DragEffect } {
  if (event.kind === "down") return { state: { kind: "dragging", startTime: event.time }, effect: { seek: event.time } };
  if (state.kind !== "dragging") return { state, effect: {} };
  const span = { start: Math.min(state.startTime, event.time), end: Math.max(state.startTime, event.time) };
  const long = span.end - span.start > MIN_SELECTION_SEC;
  if (event.kind === "move") return { state, effect: long ? { selection: span } : {} };
  return { state: { kind: "idle" }, effect: long ? { selection: span } : { selection: null, seek: state.startTime } };
}
