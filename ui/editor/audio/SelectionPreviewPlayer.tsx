// "Selection preview": a small floating player for a stretch of the recording, with its own audio
// element and its own sync context, so the editor's playhead stays where it is.
import { useEscapeKey } from "../../common/useEscapeKey";
import { type PointerEvent as ReactPointerEvent, useEffect, useRef } from "react";
import type { WaveformPeaksDto } from "../../client";
import type { TimeRange } from "./audioSync";
import { AudioSyncProvider, useAudioSync } from "./AudioSyncProvider";
import {
  drawLevelTrace,
  drawPreviewWaveform,
  formatPreviewTime,
  localPreviewTime,
  normalizePreviewRange,
  previewEndReached,
  PREVIEW_WIDTH_PX,
  previewPanelPosition,
  pushLevel,
  scrubTarget,
  waitForAudioReady,
} from "./selectionPreview";
import { timeDomainRms } from "./multiChannelRules";
import { type CanvasMemo, fitCanvasToDevicePixels } from "./waveformPrimitives";

export interface SelectionPreviewPlayerProps {
  src: string;
  range: TimeRange;
  anchor?: { left: number; top: number } | null;
  onClose(): void;
  mixPeaks: WaveformPeaksDto | null;
}

const WAVE_HEIGHT_PX = 56;
const LEVEL_HEIGHT_PX = 36;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

interface Analyser {
  context: AudioContext;
  node: AnalyserNode;
  bytes: Uint8Array<ArrayBuffer>;
}

type CapturingElement = HTMLAudioElement & { captureStream?: () => MediaStream; mozCaptureStream?: () => MediaStream };

/** A level analyser over the element's captured stream, or null where capture is missing or fails. */
function attachAnalyser(element: CapturingElement): Analyser | null {
  try {
    const capture = element.captureStream ?? element.mozCaptureStream;
    if (typeof capture !== "function") return null;
    const stream = capture.call(element);
    if (stream.getAudioTracks().length === 0) return null;
    const context = new AudioContext();
    const node = context.createAnalyser();
    node.fftSize = 256;
    node.smoothingTimeConstant = 0.72;
    // not connected to the output: the sound still comes from the element alone
    context.createMediaStreamSource(stream).connect(node);
    void context.resume().catch(() => undefined);
    return { context, node, bytes: new Uint8Array(node.fftSize) };
  } catch {
    return null;
  }
}

function fittedContext(canvas: HTMLCanvasElement | null, height: number, memo: CanvasMemo) {
  const ctx = canvas?.getContext("2d");
  if (!canvas || !ctx) return null;
  const width = canvas.clientWidth || PREVIEW_WIDTH_PX - 24;
  fitCanvasToDevicePixels(canvas, ctx, width, height, memo);
  return { ctx, width };
}

function PreviewPanel({ src, range, anchor, onClose, mixPeaks }: SelectionPreviewPlayerProps) {
  const sync = useAudioSync();
  useEscapeKey(onClose);
  const { start, end } = normalizePreviewRange(range);
  const span = end - start;
  const audioRef = useRef<HTMLAudioElement | null>(null);
  const waveRef = useRef<HTMLCanvasElement | null>(null);
  const levelRef = useRef<HTMLCanvasElement | null>(null);
  const waveMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const levelMemo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const scrubbing = useRef(false);
  const { setTimeExternal, registerDuration, setPlaying } = sync;

  useEffect(() => {
    const element = audioRef.current as CapturingElement | null;
    if (!element) return;
    let cancelled = false;
    let frame = 0;
    let analyser: Analyser | null = null;
    let analyserTried = false;
    const history: number[] = [];
    const cleanups: (() => void)[] = [];
    const listen = (type: string, fn: () => void) => {
      element.addEventListener(type, fn);
      cleanups.push(() => element.removeEventListener(type, fn));
    };
    const stopAtEnd = () => {
      if (element.paused || !previewEndReached(element.currentTime, { start, end })) return false;
      element.pause();
      element.currentTime = start;
      setTimeExternal(0, "preview-end");
      setPlaying(false, "preview-end");
      return true;
    };
    const tryAttach = () => {
      if (cancelled || analyserTried) return;
      analyserTried = true;
      analyser = attachAnalyser(element);
    };
    const levelLoop = () => {
      if (cancelled) return;
      // the end is checked every frame as well: time updates come only every quarter second
      stopAtEnd();
      const fitted = fittedContext(levelRef.current, LEVEL_HEIGHT_PX, levelMemo.current);
      let level = 0;
      if (analyser) {
        analyser.node.getByteTimeDomainData(analyser.bytes);
        level = timeDomainRms(analyser.bytes);
      }
      pushLevel(history, level);
      if (fitted) drawLevelTrace(fitted.ctx, fitted.width, LEVEL_HEIGHT_PX, history);
      frame = requestAnimationFrame(levelLoop);
    };
    const startUp = async () => {
      element.pause();
      element.src = src;
      try {
        await waitForAudioReady(element);
      } catch {
        return; // the panel stays, silent
      }
      if (cancelled) return;
      element.currentTime = start;
      registerDuration(span);
      setTimeExternal(0, "preview-init");
      await nextFrame();
      await nextFrame();
      if (cancelled) return;
      listen("timeupdate", () => {
        if (stopAtEnd() || scrubbing.current) return;
        setTimeExternal(localPreviewTime(element.currentTime, { start, end }), "preview");
      });
      listen("play", () => setPlaying(true, "preview"));
      listen("pause", () => setPlaying(false, "preview"));
      const onPlaying = () => {
        element.removeEventListener("playing", onPlaying);
        tryAttach();
      };
      listen("playing", onPlaying);
      frame = requestAnimationFrame(levelLoop);
      element.volume = 1;
      element.muted = false;
      void element.play().catch(() => undefined);
      requestAnimationFrame(tryAttach);
    };
    void startUp();
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      for (const cleanup of cleanups) cleanup();
      void (analyser as Analyser | null)?.context.close().catch(() => undefined);
      element.pause();
      element.removeAttribute("src");
      element.load();
      history.length = 0;
    };
  }, [src, start, end, span, setTimeExternal, registerDuration, setPlaying]);

  const local = sync.currentTime;
  useEffect(() => {
    if (!mixPeaks || !(mixPeaks.duration > 0) || Math.min(mixPeaks.min.length, mixPeaks.max.length) < 2) return;
    const fitted = fittedContext(waveRef.current, WAVE_HEIGHT_PX, waveMemo.current);
    if (fitted) drawPreviewWaveform(fitted.ctx, fitted.width, WAVE_HEIGHT_PX, mixPeaks, start, end, local);
  }, [mixPeaks, start, end, local]);

  const scrubTo = (clientX: number, bar: Element) => {
    const box = bar.getBoundingClientRect();
    const target = scrubTarget(box.width > 0 ? (clientX - box.left) / box.width : 0, { start, end });
    if (audioRef.current) audioRef.current.currentTime = target.elementTime;
    setTimeExternal(target.localTime, "preview-scrub");
  };
  const onBarDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const bar = e.currentTarget;
    bar.setPointerCapture?.(e.pointerId);
    scrubbing.current = true;
    scrubTo(e.clientX, bar);
    const onMove = (m: PointerEvent) => scrubTo(m.clientX, bar);
    const onUp = () => {
      scrubbing.current = false;
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
  };
  const togglePlay = () => {
    const element = audioRef.current;
    if (!element) return;
    if (element.paused) void element.play().catch(() => undefined);
    else element.pause();
  };

  const total = sync.duration > 0 ? sync.duration : span;
  const share = total > 0 ? Math.min(1, Math.max(0, local / total)) : 0;
  const place = previewPanelPosition(anchor, { width: window.innerWidth, height: window.innerHeight });
  const showWave = !!mixPeaks && mixPeaks.duration > 0 && Math.min(mixPeaks.min.length, mixPeaks.max.length) >= 2;
  return (
    <div
      role="dialog"
      aria-label="Selection audio preview"
      className="fixed z-[1100] rounded-md border border-border bg-card p-3 text-card-foreground shadow-xl"
      style={{ ...place, width: PREVIEW_WIDTH_PX }}
      data-selection-preview
    >
      <div className="flex items-start gap-2">
        <div className="grow">
          <p className="text-sm font-semibold">Selection preview</p>
          <p className="text-xs text-muted-foreground" data-selection-preview-range>
            Mix · {formatPreviewTime(start)} – {formatPreviewTime(end)}
          </p>
        </div>
        <button type="button" className="px-1" aria-label="Close preview" onClick={onClose}>
          ×
        </button>
      </div>
      {showWave && <canvas ref={waveRef} role="img" aria-label="Waveform for selection" className="mt-2 block w-full" style={{ height: WAVE_HEIGHT_PX }} />}
      <div className="mt-2 flex items-center gap-2">
        <button type="button" className="rounded border border-border px-2" aria-label={sync.isPlaying ? "Pause preview" : "Play preview"} onClick={togglePlay}>
          {sync.isPlaying ? "❚❚" : "▶"}
        </button>
        <div className="grow">
          <div
            role="slider"
            aria-label="Preview position"
            aria-valuemin={0}
            aria-valuemax={1000}
            aria-valuenow={Math.round(share * 1000)}
            tabIndex={0}
            className="relative h-2 cursor-pointer rounded bg-muted"
            onPointerDown={onBarDown}
            data-selection-preview-bar
          >
            <div className="absolute inset-y-0 left-0 rounded bg-emerald-400" style={{ width: `${share * 100}%` }} />
          </div>
          <p className="mt-1 flex justify-between text-xs tabular-nums" data-selection-preview-times>
            <span data-selection-preview-elapsed>{formatPreviewTime(local)}</span>
            <span>{formatPreviewTime(total)}</span>
          </p>
        </div>
      </div>
      <canvas ref={levelRef} role="img" aria-label="Preview level" className="mt-2 block w-full" style={{ height: LEVEL_HEIGHT_PX }} />
      {/* the loopback file server answers the web view's media requests only as CORS requests */}
      <audio ref={audioRef} aria-label="Selection preview" preload="metadata" crossOrigin="anonymous" hidden />
    </div>
  );
}

/** The preview in its own sync context; keyed by URL and range, so a new range is a new player. */
export function SelectionPreviewPlayer(props: SelectionPreviewPlayerProps) {
  return (
    <AudioSyncProvider key={`${props.src}|${props.range.start}|${props.range.end}`}>
      <PreviewPanel {...props} />
    </AudioSyncProvider>
  );
}
