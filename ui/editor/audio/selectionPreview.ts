// The selection preview's rules without React: its range, panel position, time text, scrubbing,
// the mini waveform and the level trace, and waiting for the audio element to be ready.
import type { WaveformPeaksDto } from "../../client";
import type { TimeRange } from "./audioSync";

const PREVIEW_MIN_SEC = 0.05;
/** Playback stops this far before the range end, so the next range's first sound never leaks in. */
const PREVIEW_END_GUARD_SEC = 0.02;
export const PREVIEW_WIDTH_PX = 320;
const LEVEL_HISTORY_LENGTH = 80;

/** Ordered, at least 0.05 s long, never before 0; a non-finite start is 0, a non-finite end the start. */
export function normalizePreviewRange(range: TimeRange): TimeRange {
  const rawStart = Number.isFinite(range.start) ? range.start : 0;
  const rawEnd = Number.isFinite(range.end) ? range.end : rawStart;
  const start = Math.max(0, Math.min(rawStart, rawEnd));
  return { start, end: Math.max(start + PREVIEW_MIN_SEC, Math.max(rawStart, rawEnd)) };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

/** Beside the anchor, kept 8 px inside the window; without one, 16 px from the right and bottom. */
export function previewPanelPosition(anchor: { left: number; top: number } | null | undefined, view: { width: number; height: number }): { left: number; top: number } | { right: number; bottom: number } {
  if (!anchor) return { right: 16, bottom: 16 };
  return { left: clamp(anchor.left, 8, view.width - PREVIEW_WIDTH_PX - 8), top: clamp(anchor.top + 6, 8, view.height - 248) };
}

/** m:ss.hh, for example 1:05.25. */
export function formatPreviewTime(seconds: number): string {
  const hundredths = Math.round((Number.isFinite(seconds) && seconds > 0 ? seconds : 0) * 100);
  const m = Math.floor(hundredths / 6000);
  const s = Math.floor(hundredths / 100) % 60;
  return `${m}:${String(s).padStart(2, "0")}.${String(hundredths % 100).padStart(2, "0")}`;
}

/** The element time and the panel's local time for a pointer at share `f` of the progress bar. */
export function scrubTarget(f: number, range: TimeRange): { elementTime: number; localTime: number } {
  const share = clamp(Number.isFinite(f) ? f : 0, 0, 1);
  const local = share * (range.end - range.start);
  return { elementTime: range.start + local, localTime: local };
}

/** Whether a playing element at `elementTime` has reached the stop point, 0.02 s before the range end. */
export function previewEndReached(elementTime: number, range: TimeRange): boolean {
  return elementTime >= range.end - PREVIEW_END_GUARD_SEC;
}

/** The panel's local time for an element time: from the range start, within the preview. */
export function localPreviewTime(elementTime: number, range: TimeRange): number {
  return Math.min(Math.max(0, elementTime - range.start), range.end - range.start);
}

/** The 2D context calls the preview's drawings use. */
export interface PreviewDrawContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  clearRect(x: number, y: number, w: number, h: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
}

export function drawPreviewWaveform(ctx: PreviewDrawContext, width: number, height: number, peaks: WaveformPeaksDto | null, start: number, end: number, playheadTime: number): void {
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = "rgba(15, 23, 42, 0.95)";
  ctx.fillRect(0, 0, width, height);
  const bins = peaks ? Math.min(peaks.min.length, peaks.max.length) : 0;
  if (!peaks || !(peaks.duration > 0) || bins < 2) return;
  const duration = peaks.duration;
  const c = clamp(start, 0, duration);
  const f = Math.max(c + 0.02, Math.min(end, duration));
  const first = Math.max(0, Math.floor((c / duration) * (bins - 1)));
  const last = Math.min(bins - 1, Math.ceil((f / duration) * (bins - 1)));
  const baseline = height * 0.52;
  const count = Math.max(1, last - first);
  ctx.strokeStyle = "rgba(148, 163, 184, 0.55)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let b = first; b <= last; b += 1) {
    const x = ((b - first) / count) * width;
    // magnitudes, as the main waveform draws them: a negative minimum reaches below the baseline
    ctx.moveTo(x, baseline + Math.abs(peaks.min[b]) * 0.38 * height);
    ctx.lineTo(x, baseline - Math.abs(peaks.max[b]) * 0.38 * height);
  }
  ctx.stroke();
  const playhead = clamp(start + playheadTime, c, f);
  const px = ((playhead - c) / (f - c)) * width;
  ctx.strokeStyle = "rgba(52, 211, 153, 0.95)";
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(px, 0);
  ctx.lineTo(px, height);
  ctx.stroke();
}

export function pushLevel(history: number[], level: number): void {
  history.push(level);
  if (history.length > LEVEL_HISTORY_LENGTH) history.splice(0, history.length - LEVEL_HISTORY_LENGTH);
}

export function drawLevelTrace(ctx: PreviewDrawContext, width: number, height: number, history: readonly number[]): void {
  ctx.clearRect(0, 0, width, height);
  const baseline = height * 0.55;
  ctx.strokeStyle = "rgba(148, 163, 184, 0.35)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, baseline);
  ctx.lineTo(width, baseline);
  ctx.stroke();
  const n = history.length;
  if (n < 2) return;
  ctx.strokeStyle = "rgba(52, 211, 153, 0.85)";
  ctx.lineWidth = 1.25;
  ctx.beginPath();
  history.forEach((level, i) => {
    const x = (i / (n - 1)) * (width - 4) + 2;
    const y = baseline - Math.min(1, level * 4.2) * 0.42 * height;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.stroke();
}

interface ReadyTarget {
  readyState: number;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}
const HAVE_CURRENT_DATA = 2;

/** Resolves once the element has current data ("loadeddata" or "canplay"); rejects on its first "error". */
export function waitForAudioReady(element: ReadyTarget): Promise<void> {
  if (element.readyState >= HAVE_CURRENT_DATA) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const done = (outcome: () => void) => () => {
      element.removeEventListener("loadeddata", ready);
      element.removeEventListener("canplay", ready);
      element.removeEventListener("error", failed);
      outcome();
    };
    const ready = done(resolve);
    const failed = done(() => reject(new Error("audio load failed")));
    element.addEventListener("loadeddata", ready);
    element.addEventListener("canplay", ready);
    element.addEventListener("error", failed);
  });
}
