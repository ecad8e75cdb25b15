// The transport's waveform: peaks drawn as bars on one canvas (redrawn only when its inputs
// change), the playhead on a transparent canvas above it that follows the sync context's holder.
import { memo, useEffect, useRef, useState } from "react";
import { createFrameSampler } from "../../common/perfTrace";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import {
  bucketPeaks,
  buildCompositeColumns,
  type CanvasMemo,
  drawCompositeColumns,
  drawPeakBars,
  fitCanvasToDevicePixels,
  maxAbsAmplitude,
  peakBinRange,
  silenceHatchSpacingPx,
  type DragState,
  waveformBarCount,
  waveformPointer,
  WAVEFORM_BAR_WIDTH_FRACTION,
  wheelWindow,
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

type Range = { start: number; end: number };

export interface WaveformCanvasProps {
  channels: readonly WaveformLayer[];
  duration: number;
  /** The playhead in the canvas's own time (the transport subtracts its chunk offset). */
  toCanvasTime?: (t: number) => number;
  onSeek: (time: number) => void;
  selection?: Range | null;
  onSelectionChange?: (range: Range | null) => void;
  height?: number;
  bgColor?: string;
  windowStartSec?: number;
  windowDurationSec?: number;
  onWindowChange?: (start: number, duration: number) => void;
  displayAmplitudeBoost?: number;
  markerTime?: number | null;
  chunkBoundaryTimes?: readonly number[];
  speechSegments?: readonly Range[];
  silencePeriods?: readonly Range[];
}

const NONE: readonly never[] = [];
const shown = (l: WaveformLayer) => l.enabled && l.showOnComposite !== false && Math.min(l.min.length, l.max.length) > 0;
const gainOf = (l: WaveformLayer) => Math.min(2, Math.max(0, l.volume ?? 1));

function WaveformCanvasImpl(props: WaveformCanvasProps) {
  const { channels, height = 64, bgColor = "#0f172a", chunkBoundaryTimes = NONE, speechSegments = NONE, silencePeriods = NONE } = props;
  const sync = useAudioSyncStable();
  const box = useRef<HTMLDivElement>(null);
  const base = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const baseMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const overlayMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const drag = useRef<DragState>({ kind: "idle" });
  const [width, setWidth] = useState(0);
  const duration = props.duration > 0 ? props.duration : channels[0]?.duration > 0 ? channels[0].duration : 1;
  const visible = Math.min(duration, Math.max(0.01, props.windowDurationSec ?? duration));
  const start = Math.min(Math.max(0, props.windowStartSec ?? 0), duration - visible);
  const view = useRef({ start, visible, props });
  view.current = { start, visible, props };

  // width at mount and 100 ms later, then on every resize
  useEffect(() => {
    const measure = () => {
      const w = box.current?.clientWidth ?? 0;
      if (w > 0) setWidth(w);
    };
    measure();
    const later = setTimeout(measure, 100);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    if (box.current) observer?.observe(box.current);
    return () => {
      clearTimeout(later);
      observer?.disconnect();
    };
  }, []);

  const drawPlayhead = () => {
    const canvas = overlay.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || width < 4) return;
    fitCanvasToDevicePixels(canvas, ctx, width, height, overlayMemo.current);
    ctx.clearRect(0, 0, width, height);
    const { start: s, visible: v, props: p } = view.current;
    const t = (p.toCanvasTime ?? ((x: number) => x))(sync.playheadTimeRef.current);
    const x = ((t - s) / v) * width;
    if (!(x >= 0 && x <= width)) return;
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
  };

  // the waveform itself
  useEffect(() => {
    const canvas = base.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || width < 4) return;
    const sampler = createFrameSampler("waveform.redraw");
    const began = performance.now();
    fitCanvasToDevicePixels(canvas, ctx, width, height, baseMemo.current);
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
    const layers = channels.filter(shown);
    const half = height / 2;
    const amplitude = maxAbsAmplitude(layers, duration, start, start + visible);
    const boost = Number.isFinite(props.displayAmplitudeBoost) && (props.displayAmplitudeBoost ?? 0) > 0 ? (props.displayAmplitudeBoost as number) : 2.6;
    const scale = Math.min(72, half / amplitude) * boost;
    const bars = waveformBarCount(width, visible);
    const sel = props.selection;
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
    const marker = props.markerTime;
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
    drawPlayhead();
    sampler.record(performance.now() - began);
    sampler.flush();
  }, [channels, width, height, bgColor, start, visible, duration, props.selection, props.markerTime, props.displayAmplitudeBoost, chunkBoundaryTimes, speechSegments, silencePeriods]); // eslint-disable-line react-hooks/exhaustive-deps

  // the playhead: every frame while playing (paused, the follower below redraws it on time changes)
  const drawRef = useRef(drawPlayhead);
  drawRef.current = drawPlayhead;
  useEffect(() => {
    if (!sync.isPlaying) return;
    let frame = requestAnimationFrame(function tick() {
      drawRef.current();
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [sync.isPlaying]);

  const timeAt = (clientX: number) => {
    const rect = base.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return start;
    return start + Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) * visible;
  };
  const pointer = (kind: "down" | "move" | "up" | "leave", clientX: number) => {
    const { state, effect } = waveformPointer(drag.current, { kind, time: timeAt(clientX) });
    drag.current = state;
    if (effect.seek !== undefined) props.onSeek(effect.seek);
    if (effect.selection !== undefined) props.onSelectionChange?.(effect.selection);
  };

  useEffect(() => {
    const canvas = base.current;
    if (!canvas) return;
    const onWheel = (e: WheelEvent) => {
      const { start: s, visible: v, props: p } = view.current;
      if (!p.onWindowChange) return;
      const rect = canvas.getBoundingClientRect();
      const next = wheelWindow({ start: s, duration: v }, duration, e, rect.width > 0 ? (e.clientX - rect.left) / rect.width : 0.5);
      if (!next) return;
      e.preventDefault();
      p.onWindowChange(next.start, next.duration);
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [duration]);

  return (
    <div ref={box} className="relative w-full" style={{ height }} data-waveform-canvas>
      <canvas
        ref={base}
        role="slider"
        aria-label="Waveform seek"
        aria-valuemin={0}
        aria-valuemax={props.duration > 0 ? props.duration : 1}
        aria-valuenow={sync.playheadTimeRef.current}
        tabIndex={0}
        className="absolute inset-0 h-full w-full cursor-pointer"
        onPointerDown={(e) => e.button === 0 && pointer("down", e.clientX)}
        onPointerMove={(e) => drag.current.kind === "dragging" && pointer("move", e.clientX)}
        onPointerUp={(e) => pointer("up", e.clientX)}
        onPointerLeave={(e) => pointer("leave", e.clientX)}
        onKeyDown={(e) => {
          if (e.key === "ArrowLeft") props.onSeek(Math.max(0, sync.playheadTimeRef.current - 5));
          else if (e.key === "ArrowRight") props.onSeek(Math.min(duration, sync.playheadTimeRef.current + 5));
        }}
      />
      <canvas ref={overlay} className="pointer-events-none absolute inset-0 h-full w-full" aria-hidden="true" />
      <PlayheadFollower draw={drawRef} />
      <div className="absolute right-1 bottom-1 flex gap-1">
        {channels
          .filter((l) => l.enabled)
          .map((l) => (
            <span
              key={l.channelIndex}
              className="inline-block h-1.5 w-1.5 rounded-full"
              style={{ backgroundColor: l.color, opacity: l.showOnComposite === false ? 0.3 : 1 }}
              title={l.showOnComposite === false ? `${l.label} (hidden on waveform)` : l.label}
            />
          ))}
      </div>
    </div>
  );
}

/** Renders nothing; its time subscription redraws the overlay without re-rendering the canvas. */
function PlayheadFollower({ draw }: { draw: { current: () => void } }) {
  const time = useAudioSyncTime();
  useEffect(() => draw.current(), [time, draw]);
  return null;
}

/** Re-rendered by its inputs only; the playhead follows the context without a render. */
export const WaveformCanvas = memo(WaveformCanvasImpl);
