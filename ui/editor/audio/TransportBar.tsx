// The transport: the hidden main audio element kept in step with the sync context, the play/pause
// button, skip silences and loop selection on every animation frame while playing.
import { useEffect, useRef, useState } from "react";
import { createFrameSampler } from "../../common/perfTrace";
import type { SilenceInterval } from "../../common/silenceIntervals";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { CONTROL_BAR_SCROLL_SOURCE } from "./audioSync";
import { attachSharedAudioToOutput, detachSharedAudioFromOutput, getSharedMediaElementAudio } from "./sharedMediaElementAudio";
import { effectiveDuration, isUsableSelection, loopSelectionStep, skipSilenceStep, waveformView } from "./transportRules";
import { WaveformCanvas } from "./WaveformCanvas";
import { carryPlaybackOver } from "./carryPlayback";
import type { WaveformLayer } from "./waveformScene";
import { blurTextEntry } from "../../common/textEntry";
import { channelColor } from "./waveformPrimitives";
import { useCallback, useMemo } from "react";
import type { EntryLike } from "../../common/textEntry";
import type { ChannelConfigEntry } from "./multiChannelRules";
import { clampedSeek, transportKeyAction } from "./transportKeys";
import { SelectionMenu, type SelectionMenuState } from "./SelectionMenu";
import { TransportRail } from "./TransportRail";
import type { TimeRange } from "./audioSync";

const SEEK_THRESHOLD_SEC = 0.1;

export interface TransportBarProps {
  audioSrc: string | null;
  playbackRate: number;
  onAudioRef?: (element: HTMLAudioElement | null) => void;
  /** Seconds given by the page; registered at once when positive. */
  totalDurationSec?: number;
  /** The effective duration when no total is given (peaks, channel layers). */
  duration?: number;
  timeOffset?: number;
  onEndedChunk?: () => void;
  onBeforePlay?: () => number | null | undefined;
  transportOnly?: boolean;
  skipSilencesEnabled?: boolean;
  silenceIntervals?: readonly SilenceInterval[];
  loopSelectionEnabled?: boolean;
  /** Mix peaks for the waveform. */
  peaks?: { duration: number; min: ArrayLike<number>; max: ArrayLike<number> } | null;
  /** Composite channel layers; drawn instead of the mix when there are any. */
  channelPeakLayers?: readonly WaveformLayer[];
  chunkBoundaryTimes?: readonly number[];
  speechSegments?: readonly { start: number; end: number }[];
  vadSilencePeriods?: readonly { start: number; end: number }[];
  waveformLoading?: boolean;
  /** The speed button shows only when the page takes rate changes. */
  onPlaybackRateChange?: (rate: number) => void;
  filename?: string | null;
  channelConfig?: readonly ChannelConfigEntry[];
  onChannelConfigChange?: (config: ChannelConfigEntry[]) => void;
  commandPaletteOpen?: boolean;
  scheduledStartAt?: string | null;
  /** Given when the page stores a recording start: the time readout's double click asks for one. */
  onScheduledStartChange?: (iso: string | null) => void;
  /** The selection menu's "Re-transcribe selected", shown only when given. */
  onRetranscribeSelection?: (range: TimeRange) => void;
  /** The channel volume steps of the selection menu (gain units), for a recording with several channels. */
  selectedChannelLabel?: string;
  onAdjustSelectedChannelVolume?: (step: number) => void;
  onAdjustEnabledChannelsVolume?: (step: number) => void;
}

const SKELETON_BARS = Array.from({ length: 48 }, (_, i) => i);

/** The pulsing band of bars shown while the page loads the waveform. */
function WaveformLoadingSkeleton() {
  return (
    <div className="flex h-[44px] w-full animate-pulse items-center gap-px overflow-hidden rounded bg-muted/40 px-1" data-waveform-loading>
      {SKELETON_BARS.map((i) => (
        <div key={i} className="flex-1 animate-pulse rounded-sm bg-muted-foreground/40" style={{ height: `${20 + ((17 * i) % 60)}%`, animationDelay: `${(i % 8) * 80}ms` }} />
      ))}
    </div>
  );
}

const PLACEHOLDER_BINS = 400;

/** The composite layers, else the mix, else a flat placeholder band. */
function transportLayers(props: Pick<TransportBarProps, "peaks" | "channelPeakLayers">, fallbackDuration: number): WaveformLayer[] {
  if (props.channelPeakLayers && props.channelPeakLayers.length > 0) return [...props.channelPeakLayers];
  const color = channelColor(0);
  const peaks = props.peaks;
  if (peaks && peaks.min.length > 0) {
    const duration = peaks.duration > 0 ? peaks.duration : fallbackDuration > 0 ? fallbackDuration : 1;
    return [{ min: Float32Array.from(peaks.min), max: Float32Array.from(peaks.max), duration, color, enabled: true, label: "Mix", channelIndex: 0, volume: 1 }];
  }
  return [
    {
      min: new Float32Array(PLACEHOLDER_BINS).fill(-0.04),
      max: new Float32Array(PLACEHOLDER_BINS).fill(0.04),
      duration: fallbackDuration > 0 ? fallbackDuration : 1,
      color,
      enabled: true,
      label: "Waveform",
      channelIndex: 0,
      volume: 1,
    },
  ];
}

export function TransportBar(props: TransportBarProps) {
  const { audioSrc, playbackRate, timeOffset = 0, transportOnly = false } = props;
  const sync = useAudioSyncStable();
  const currentTime = useAudioSyncTime();
  const audio = useRef<HTMLAudioElement | null>(null);
  const buttonPlay = useRef(false);
  // chunked: the element plays one mix chunk, global time = element time + the chunk's start
  const chunked = props.timeOffset !== undefined && timeOffset >= 0 && (!!props.onEndedChunk || (props.totalDurationSec ?? 0) > 0);
  const offset = chunked ? timeOffset : 0;
  const latest = useRef({ props, sync, offset, chunked });
  latest.current = { props, sync, offset, chunked };

  // the source: cross-origin before src, or the audio graph reads silence from the file server
  useEffect(() => {
    const el = audio.current;
    if (!el || !audioSrc) return;
    el.crossOrigin = "anonymous";
    if (el.src !== audioSrc) {
      // a chunk's place inside the next chunk is the chunk player's
      if (!latest.current.chunked) carryPlaybackOver(el, () => latest.current.sync.lastSeekMeta.id);
      el.src = audioSrc;
    }
    if (transportOnly) {
      el.muted = true;
      el.volume = 0;
      if (getSharedMediaElementAudio(el)) detachSharedAudioFromOutput(el);
    } else {
      el.muted = false;
      el.volume = 1;
      attachSharedAudioToOutput(el);
    }
  }, [audioSrc, transportOnly]);

  const { onAudioRef } = props;
  useEffect(() => {
    onAudioRef?.(audio.current);
    return () => onAudioRef?.(null);
  }, [onAudioRef]);

  // element events report into the context
  useEffect(() => {
    const el = audio.current;
    if (!el) return;
    const globalTime = () => el.currentTime + latest.current.offset;
    const onMeta = () => {
      if (!((latest.current.props.totalDurationSec ?? 0) > 0) && Number.isFinite(el.duration) && el.duration > 0) latest.current.sync.registerDuration(el.duration);
    };
    // a new source reports time 0 before its metadata, and a seek still under way its old place:
    // neither is a position of the recording, so neither is reported
    const onTime = () => el.readyState >= HTMLMediaElement.HAVE_METADATA && !el.seeking && latest.current.sync.setTimeExternal(globalTime(), "controlbar");
    const onPlay = () => latest.current.sync.setPlaying(true, "controlbar");
    const onPause = () => latest.current.sync.setPlaying(false, "controlbar");
    const onEnded = () => {
      const handler = latest.current.props.onEndedChunk;
      if (handler) handler();
      else latest.current.sync.setPlaying(false, "controlbar");
    };
    const events: [string, () => void][] = [["loadedmetadata", onMeta], ["timeupdate", onTime], ["play", onPlay], ["pause", onPause], ["ended", onEnded]];
    for (const [name, fn] of events) el.addEventListener(name, fn);
    return () => {
      for (const [name, fn] of events) el.removeEventListener(name, fn);
    };
  }, []);

  // durations
  useEffect(() => {
    const total = props.totalDurationSec ?? 0;
    if (total > 0) sync.registerDuration(total);
    else if ((props.duration ?? 0) > 0 && !(sync.duration > 0)) sync.registerDuration(props.duration as number);
  }, [props.totalDurationSec, props.duration, sync]);

  // A seek, or a new chunk under the playhead, moves the element. The context time alone must not:
  // it may hold a report of the element's own from before a script or the user moved it, and
  // would pull it back.
  const seekId = sync.lastSeekMeta.id;
  const appliedSeekId = useRef(seekId);
  useEffect(() => {
    const el = audio.current;
    if (!el) return;
    const { sync: s } = latest.current;
    const sought = appliedSeekId.current !== seekId;
    appliedSeekId.current = seekId;
    const target = (sought ? s.lastSeekMeta.timeSec : s.playheadTimeRef.current) - offset;
    if (Math.abs(target - el.currentTime) > SEEK_THRESHOLD_SEC) el.currentTime = Math.max(0, target);
  }, [seekId, offset]);

  // playing flag and element in step
  useEffect(() => {
    const el = audio.current;
    if (!el || !el.src) return;
    if (sync.isPlaying && el.paused && !buttonPlay.current) {
      el.play().catch(() => {
        console.warn("[tavik:fe] audio.play() failed, reverting to paused UI");
        latest.current.sync.pause("controlbar");
      });
    } else if (!sync.isPlaying && !el.paused) {
      el.pause();
    }
  }, [sync.isPlaying, sync]);

  // the chosen rate; switching skip silences off forgets the remembered jump
  const skipMemory = useRef<{ jumpedStart: number | null }>({ jumpedStart: null });
  const loopMemory = useRef<{ loopedStart: number | null }>({ loopedStart: null });
  useEffect(() => {
    const el = audio.current;
    if (el && Math.abs(el.playbackRate - playbackRate) > 0.001) el.playbackRate = playbackRate;
    if (!props.skipSilencesEnabled) skipMemory.current.jumpedStart = null;
  }, [playbackRate, props.skipSilencesEnabled]);

  // the frame loop while playing
  useEffect(() => {
    if (!sync.isPlaying) return;
    const sampler = createFrameSampler("playhead.rAF");
    let frame = 0;
    const tick = () => {
      const began = performance.now();
      const { props: p, sync: s, offset: o, chunked: inChunks } = latest.current;
      const el = audio.current;
      if (el && !el.paused) {
        const t = el.currentTime + o;
        s.setTimeExternal(t, "controlbar-rAF");
        if (p.skipSilencesEnabled && p.silenceIntervals && p.silenceIntervals.length > 0) {
          const step = skipSilenceStep(t, p.silenceIntervals, p.playbackRate, skipMemory.current);
          if (step.kind === "jump") {
            s.seek(step.to, "controlbar-skip-silence-jump");
            s.requestZevuzoreduZcrollToTime(step.to, CONTROL_BAR_SCROLL_SOURCE);
          }
          // a rate change while the element seeks can stop the web view's media pipeline for good
          else if (step.kind === "rate" && !el.seeking && Math.abs(el.playbackRate - step.rate) > 0.001) {
            el.playbackRate = step.rate;
          }
        }
        if (p.loopSelectionEnabled) {
          const back = loopSelectionStep(t, s.selection, loopMemory.current);
          if (back !== null) {
            if (inChunks) el.currentTime = Math.max(0, back - o);
            s.seek(back, "controlbar-loop");
            s.requestZevuzoreduZcrollToTime(back, CONTROL_BAR_SCROLL_SOURCE);
          }
        }
      }
      sampler.record(performance.now() - began);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      sampler.flush();
    };
  }, [sync.isPlaying]);

  const togglePlay = async (origin = "controlbar") => {
    const el = audio.current;
    if (sync.isPlaying) {
      sync.pause(origin);
      return;
    }
    const resume = props.onBeforePlay?.();
    if (typeof resume === "number" && Number.isFinite(resume)) sync.seek(resume, "controlbar-resume");
    buttonPlay.current = true;
    try {
      sync.play(origin);
      if (el) {
        const target = latest.current.sync.playheadTimeRef.current - offset;
        if (Math.abs(target - el.currentTime) > SEEK_THRESHOLD_SEC) el.currentTime = Math.max(0, target);
        await el.play();
      }
    } catch {
      console.warn("[tavik:fe] control bar play failed");
      latest.current.sync.pause("controlbar");
    } finally {
      buttonPlay.current = false;
    }
  };

  const total = effectiveDuration({
    totalDurationSec: props.totalDurationSec,
    registered: sync.duration,
    duration: props.duration,
    peaksDuration: props.peaks?.duration,
    layerDurations: props.channelPeakLayers?.map((l) => l.duration),
  });
  const skip = (delta: number) => {
    const to = clampedSeek(latest.current.sync.playheadTimeRef.current, delta, total);
    sync.seek(to, "controlbar");
    sync.requestZevuzoreduZcrollToTime(to, CONTROL_BAR_SCROLL_SOURCE);
  };
  const keyState = useRef({ togglePlay, total });
  keyState.current = { togglePlay, total };
  // the transport keys: one window listener, the decision in transportKeyAction
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const { props: p, sync: s } = latest.current;
      const duration = p.duration && p.duration > 0 ? p.duration : p.totalDurationSec && p.totalDurationSec > 0 ? p.totalDurationSec : keyState.current.total;
      const action = transportKeyAction(
        { key: e.key, code: e.code, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, shiftKey: e.shiftKey, repeat: e.repeat, target: e.target as EntryLike | null },
        {
          focused: document.activeElement as EntryLike | null,
          paletteOpen: !!p.commandPaletteOpen,
          time: s.playheadTimeRef.current,
          duration: duration > 0 ? duration : null,
          rate: p.playbackRate,
          filename: p.filename ?? null,
          channelConfig: p.channelConfig ?? [],
        },
      );
      if (!action) return;
      if (action.kind === "rate" && !p.onPlaybackRateChange) return;
      if (action.kind === "channels" && !p.onChannelConfigChange) return;
      e.preventDefault();
      if (action.kind === "toggle") void keyState.current.togglePlay(action.origin);
      else if (action.kind === "seek") {
        s.seek(action.to, "keyboard");
        s.requestZevuzoreduZcrollToTime(action.to, CONTROL_BAR_SCROLL_SOURCE);
      }
      else if (action.kind === "rate") p.onPlaybackRateChange?.(action.rate);
      else p.onChannelConfigChange?.(action.config);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const { peaks, channelPeakLayers } = props;
  const layers = useMemo(() => transportLayers({ peaks, channelPeakLayers }, total), [peaks, channelPeakLayers, total]);
  const layersDuration = Math.max(0, ...layers.filter((l) => l.label !== "Waveform").map((l) => l.duration));
  // the view without the time, so the canvas's inputs hold still while the time moves
  const view = useMemo(
    () => waveformView({ time: 0, effectiveDurationSec: total, layersDurationSec: layersDuration, selection: sync.selection, chunked, offset }),
    [total, layersDuration, sync.selection, chunked, offset],
  );
  const viewRef = useRef(view);
  viewRef.current = view;
  const waveBox = useRef<HTMLDivElement>(null);
  const toCanvasTime = useMemo(() => {
    const D = layersDuration;
    if (!(D > 0)) return undefined;
    return (t: number) => Math.min(D, Math.max(0, t - (chunked ? offset : 0)));
  }, [layersDuration, chunked, offset]);
  const onWaveformSeek = useCallback((local: number) => {
    blurTextEntry();
    waveBox.current?.focus({ preventScroll: true });
    const t = viewRef.current.toGlobal(local);
    latest.current.sync.seek(t, "controlbar");
    latest.current.sync.requestZevuzoreduZcrollToTime(t, CONTROL_BAR_SCROLL_SOURCE);
  }, []);
  // the range of the drag under way, so its end can open the selection menu
  const dragRange = useRef<TimeRange | null>(null);
  const onWaveformSelection = useCallback((range: { start: number; end: number } | null) => {
    const toGlobal = viewRef.current.toGlobal;
    const global = range && { start: toGlobal(range.start), end: toGlobal(range.end) };
    dragRange.current = global;
    latest.current.sync.setSelection(global, "waveform");
  }, []);
  const [menu, setMenu] = useState<SelectionMenuState | null>(null);
  const onBoxPointerDown = (e: React.PointerEvent) => {
    if (e.button === 0) dragRange.current = null;
  };
  const onBoxPointerUp = (e: React.PointerEvent) => {
    const range = dragRange.current;
    dragRange.current = null;
    if (e.button === 0 && isUsableSelection(range)) setMenu({ ...range, x: e.clientX, y: e.clientY });
  };
  const onBoxContextMenu = (e: React.MouseEvent) => {
    const range = latest.current.sync.selection;
    if (!isUsableSelection(range)) return;
    e.preventDefault();
    setMenu({ start: range.start, end: range.end, x: e.clientX, y: e.clientY });
  };
  const playFromStart = (start: number) => {
    sync.seek(start, "controlbar-selection-menu");
    sync.play("controlbar-selection-menu");
  };
  const zoomTo = (range: TimeRange) => {
    const to = Math.max(0, Math.min(range.start, range.end));
    sync.seek(to, "controlbar-selection-seek");
    sync.requestZevuzoreduZcrollToTime(to, CONTROL_BAR_SCROLL_SOURCE);
  };

  // with nothing to play or draw the row stays out of sight; the element stays for a source to come
  const rowShown = !!audioSrc || (props.channelPeakLayers?.length ?? 0) > 0 || (props.peaks?.min.length ?? 0) > 0 || total > 0;
  return (
    <div className={`${rowShown ? "flex" : "hidden"} items-center gap-3`} data-transport-bar data-app-proofreader-control-bar data-transport-only={String(transportOnly)}>
      <audio ref={audio} preload="metadata" data-main-audio hidden />
      <TransportRail
        isPlaying={sync.isPlaying}
        currentTime={currentTime}
        effectiveDuration={total}
        onTogglePlay={() => void togglePlay()}
        onSkip={skip}
        scheduledStartAt={props.scheduledStartAt}
        onScheduledStartChange={props.onScheduledStartChange}
        isChunked={chunked}
        timeOffset={offset}
        jumpOriginTime={sync.jumpOriginTime}
        onReturnToJumpOrigin={sync.returnToJumpOrigin}
        onClearJumpOrigin={sync.clearJumpOrigin}
        playbackRate={playbackRate}
        onPlaybackRateChange={props.onPlaybackRateChange}
      />
      <div
        ref={waveBox}
        tabIndex={-1}
        className="min-w-0 flex-1 outline-none"
        title="Click to seek · Space toggles play/pause · Ctrl/Cmd + scroll to zoom · Shift + scroll to pan"
        onPointerDown={onBoxPointerDown}
        onPointerUp={onBoxPointerUp}
        onContextMenu={onBoxContextMenu}
        data-transport-waveform
      >
        {props.waveformLoading ? (
          <WaveformLoadingSkeleton />
        ) : (
          <WaveformCanvas
            channels={layers}
            duration={view.window.duration + view.window.start}
            windowStartSec={view.window.start}
            windowDurationSec={view.window.duration}
            toCanvasTime={toCanvasTime}
            onSeek={onWaveformSeek}
            selection={view.selection}
            onSelectionChange={onWaveformSelection}
            height={44}
            bgColor="#111827"
            displayAmplitudeBoost={1.1}
            markerTime={sync.jumpOriginTime === null ? null : sync.jumpOriginTime - (chunked ? offset : 0)}
            chunkBoundaryTimes={props.chunkBoundaryTimes}
            speechSegments={props.speechSegments}
            silencePeriods={props.vadSilencePeriods}
          />
        )}
      </div>
      {menu && (
        <SelectionMenu
          menu={menu}
          onClose={() => setMenu(null)}
          onRetranscribeSelection={props.onRetranscribeSelection}
          onPlayFromStart={playFromStart}
          onZoomTo={total > 0 ? zoomTo : undefined}
          selectedChannelLabel={props.selectedChannelLabel}
          onAdjustSelectedChannelVolume={props.onAdjustSelectedChannelVolume}
          onAdjustEnabledChannelsVolume={props.onAdjustEnabledChannelsVolume}
        />
      )}
    </div>
  );
}
