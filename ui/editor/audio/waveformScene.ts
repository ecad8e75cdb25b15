// One redraw of the waveform canvas as a plain function over a 2D context: background, speech
// and silence regions, selection, the layers (alone or as composite columns), the jump-origin
// marker and chunk boundaries. The playhead lives on its own overlay.
import {
  bucketPeaks,
  buildCompositeColumns,
  type DrawContext,
  drawCompositeColumns,
  drawPeakBars,
  maxAbsAmplitude,
  peakBinRange,
  silenceHatchSpacingPx,
  waveformBarCount,
  WAVEFORM_BAR_WIDTH_FRACTION,
} from "./waveformPrimitives";

export interface WaveformLayer {
  min: Float32Array;
  max: Float32Array;
  duration: number;
  color: string;
  enabled: boolean;
  label: string;
  channelIndex: number;
  showOnComposite?: boolean;
  volume?: number;
}

export type Range = { start: number; end: number };

/** The 2D context calls a redraw makes. */
export interface SceneContext extends DrawContext {
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  save(): void;
  restore(): void;
  setLineDash(segments: number[]): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
  clearRect(x: number, y: number, w: number, h: number): void;
}

export interface WaveformScene {
  width: number;
  height: number;
  bgColor: string;
  /** The visible window and the whole duration, in seconds. */
  start: number;
  visible: number;
  duration: number;
  layers: readonly WaveformLayer[];
  selection?: Range | null;
  markerTime?: number | null;
  displayAmplitudeBoost?: number;
  chunkBoundaryTimes: readonly number[];
  speechSegments: readonly Range[];
  silencePeriods: readonly Range[];
}

const shown = (l: WaveformLayer) => l.enabled && l.showOnComposite !== false && Math.min(l.min.length, l.max.length) > 0;
const gainOf = (l: WaveformLayer) => Math.min(2, Math.max(0, l.volume ?? 1));

export function drawWaveformScene(ctx: SceneContext, scene: WaveformScene): void {
  const { width, height, bgColor, start, visible, duration, chunkBoundaryTimes, speechSegments, silencePeriods } = scene;
  ctx.fillStyle = bgColor;
  ctx.fillRect(0, 0, width, height);
  const x = (t: number) => Math.min(width, Math.max(0, ((t - start) / visible) * width));
  const inside = (r: Range) => r.end > start && r.start < start + visible;
  ctx.fillStyle = "rgba(34,197,94,0.12)";
  for (const r of speechSegments.filter(inside)) ctx.fillRect(x(r.start), 0, Math.max(1, x(r.end) - x(r.start)), height);
  const hatch = silenceHatchSpacingPx(silencePeriods.length);
  for (const r of silencePeriods.filter(inside)) {
    const x0 = x(r.start);
    const w = Math.max(1, x(r.end) - x0);
    ctx.fillStyle = "rgba(100,116,139,0.18)";
    ctx.fillRect(x0, 0, w, height);
    if (hatch === null) continue;
    ctx.save();
    ctx.strokeStyle = "rgba(148,163,184,0.25)";
    ctx.lineWidth = 1;
    ctx.setLineDash([3, 4]);
    ctx.beginPath();
    for (let hx = x0; hx < x0 + w; hx += hatch) {
      ctx.moveTo(hx, 0);
      ctx.lineTo(hx + 6, height);
    }
    ctx.stroke();
    ctx.restore();
  }
  const layers = scene.layers.filter(shown);
  const half = height / 2;
  const amplitude = maxAbsAmplitude(layers, duration, start, start + visible);
  const boost = Number.isFinite(scene.displayAmplitudeBoost) && (scene.displayAmplitudeBoost ?? 0) > 0 ? (scene.displayAmplitudeBoost as number) : 2.6;
  const scale = Math.min(72, half / amplitude) * boost;
  const bars = waveformBarCount(width, visible);
  const sel = scene.selection;
  if (sel && sel.end > sel.start && duration > 0) {
    ctx.fillStyle = "rgba(59,130,246,0.15)";
    ctx.fillRect(x(sel.start), 0, x(sel.end) - x(sel.start), height);
    ctx.fillStyle = "rgba(59,130,246,0.5)";
    ctx.fillRect(x(sel.start), 0, 1, height);
    ctx.fillRect(x(sel.end), 0, 1, height);
  }
  const bucketed = (l: WaveformLayer) => {
    const bins = Math.min(l.min.length, l.max.length);
    const { startBin, endBin } = peakBinRange(bins, l.duration > 0 ? l.duration : duration, start, start + visible);
    return bucketPeaks(l.min, l.max, startBin, endBin, bars);
  };
  const alpha = ctx.globalAlpha;
  if (layers.length > 1) {
    const { columns } = buildCompositeColumns(layers.map((l) => ({ color: l.color, bucketed: bucketed(l), gain: gainOf(l) })), bars);
    ctx.globalAlpha = 0.9;
    drawCompositeColumns(ctx, columns, width, half, scale, 0, WAVEFORM_BAR_WIDTH_FRACTION);
  } else if (layers.length === 1) {
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = layers[0].color;
    drawPeakBars(ctx, bucketed(layers[0]), width, half, scale * gainOf(layers[0]), 0, WAVEFORM_BAR_WIDTH_FRACTION);
  }
  ctx.globalAlpha = alpha;
  const marker = scene.markerTime;
  if (typeof marker === "number" && Number.isFinite(marker) && marker >= start - 0.001 && marker <= start + visible + 0.001) {
    ctx.save();
    ctx.strokeStyle = "rgba(167,139,250,0.85)";
    ctx.lineWidth = 2;
    ctx.setLineDash([5, 4]);
    ctx.beginPath();
    ctx.moveTo(x(marker), 0);
    ctx.lineTo(x(marker), height);
    ctx.stroke();
    ctx.restore();
    ctx.fillStyle = "#c4b5fd";
    ctx.fillRect(x(marker) - 4, height - 3, 8, 3);
  }
  ctx.save();
  ctx.strokeStyle = "rgba(251,191,36,0.35)";
  ctx.lineWidth = 1;
  ctx.setLineDash([2, 3]);
  for (const b of chunkBoundaryTimes) {
    if (!Number.isFinite(b) || b <= 0 || b >= duration || b < start - 0.001 || b > start + visible + 0.001) continue;
    ctx.beginPath();
    ctx.moveTo(x(b), 0);
    ctx.lineTo(x(b), height);
    ctx.stroke();
  }
  ctx.restore();
}

/** The playhead at x: a glow, the line, and a cap at the top. */
export function drawPlayheadLine(ctx: SceneContext, x: number, height: number): void {
  for (const [color, lineWidth] of [["rgba(251,113,133,0.35)", 6], ["#f43f5e", 2.5]] as const) {
    ctx.strokeStyle = color;
    ctx.lineWidth = lineWidth;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height);
    ctx.stroke();
  }
  ctx.fillStyle = "#fda4af";
  ctx.fillRect(x - 4, 0, 8, 2);
}
