// The transport's waveform: peaks drawn as bars on one canvas (redrawn only when its inputs
// change), the playhead on a transparent canvas above it that follows the sync context's holder.
import { memo, useEffect, useRef, useState } from "react";
import { createFrameSampler } from "../../common/perfTrace";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { type CanvasMemo, type DragState, fitCanvasToDevicePixels, waveformPointer, wheelWindow } from "./waveformPrimitives";
import { drawPlayheadLine, drawWaveformScene, type Range, type WaveformLayer } from "./waveformScene";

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

function WaveformCanvasImpl(props: WaveformCanvasProps) {
  const { channels, height = 64, bgColor = "#0f172a", chunkBoundaryTimes = NONE, speechSegments = NONE, silencePeriods = NONE } = props;
  const sync = useAudioSyncStable();
  const box = useRef<HTMLDivElement>(null);
  const base = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const baseMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const overlayMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const drag = useRef<DragState>({ kind: "idle" });
  // one sampler for the canvas's life: redraws are reported per 5 s window, not one by one
  const sampler = useRef<ReturnType<typeof createFrameSampler> | null>(null);
  sampler.current ??= createFrameSampler("waveform.redraw");
  useEffect(() => () => sampler.current?.flush(), []);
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
    // the slider value follows the playhead without a render
    base.current?.setAttribute("aria-valuenow", String(sync.playheadTimeRef.current));
    const t = (p.toCanvasTime ?? ((x: number) => x))(sync.playheadTimeRef.current);
    const x = ((t - s) / v) * width;
    if (!(x >= 0 && x <= width)) return;
    drawPlayheadLine(ctx, x, height);
  };
  const drawRef = useRef(drawPlayhead);
  drawRef.current = drawPlayhead;

  // the waveform itself
  useEffect(() => {
    const canvas = base.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || width < 4) return;
    const began = performance.now();
    fitCanvasToDevicePixels(canvas, ctx, width, height, baseMemo.current);
    drawWaveformScene(ctx, {
      width,
      height,
      bgColor,
      start,
      visible,
      duration,
      layers: channels,
      selection: props.selection,
      markerTime: props.markerTime,
      displayAmplitudeBoost: props.displayAmplitudeBoost,
      chunkBoundaryTimes,
      speechSegments,
      silencePeriods,
    });
    drawRef.current();
    sampler.current?.record(performance.now() - began);
  }, [channels, width, height, bgColor, start, visible, duration, props.selection, props.markerTime, props.displayAmplitudeBoost, chunkBoundaryTimes, speechSegments, silencePeriods]);

  // the playhead: every frame while playing (paused, the follower below redraws it on time changes)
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
          if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
          // the move is the waveform's: the page's own arrow keys skip a handled press
          e.preventDefault();
          const canvas = e.currentTarget;
          if (e.key === "ArrowLeft") props.onSeek(Math.max(0, sync.playheadTimeRef.current - 5));
          else props.onSeek(Math.min(duration, sync.playheadTimeRef.current + 5));
          // a seek hands the focus to the waveform's box; the next press is still the waveform's
          canvas.focus({ preventScroll: true });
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
