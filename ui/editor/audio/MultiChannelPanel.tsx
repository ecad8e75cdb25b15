// The engine's own channel panel: switches, names, gains, a speech scan, first words and a small
// waveform per channel. The mixer dock keeps it in an invisible box; the mixer is what users see.
import { useEffect, useMemo, useRef, useState } from "react";
import { computeWaveformPeaksForChannel, scanSpeechActivity, type WaveformPeaksDto } from "../../client";
import { formatVadMethodLabel } from "../../common/activityAnalysis";
import { useAudioSyncStable } from "./AudioSyncProvider";
import { storedChannelPeaks } from "./channelPeakLayers";
import type { ChannelConfigEntry } from "./multiChannelRules";
import { bucketPeaks, type CanvasMemo, channelColor, drawPeakBars, fitCanvasToDevicePixels, WAVEFORM_BAR_SPACING_PX } from "./waveformPrimitives";

export interface MultiChannelPanelProps {
  channels: readonly ChannelConfigEntry[];
  singleFile: boolean;
  channelPeaks?: Record<string, WaveformPeaksDto> | null;
  firstWordsByChannel?: Record<number, { start: number; text: string }>;
  /** A panel action: the new list and, for switches and gains, the reason logged with the engine's state. */
  onAction: (list: ChannelConfigEntry[], reason: string | null) => void;
}

interface Peaks {
  duration: number;
  min: Float32Array;
  max: Float32Array;
}

const CHANNEL_PANEL_BINS = 1500;
const clock = (sec: number) => `${Math.floor(sec / 60)}:${String(Math.floor(sec % 60)).padStart(2, "0")}`;
const basename = (path: string) => path.split(/[\\/]/).pop() ?? path;

function ChannelLabel({ label, onRename }: { label: string; onRename: (label: string) => void }) {
  const [editing, setEditing] = useState(false);
  if (!editing)
    return (
      <button type="button" className="truncate text-left text-sm font-medium" title="Rename (speaker name)" onClick={() => setEditing(true)}>
        {label}
      </button>
    );
  const done = (text: string | null) => {
    setEditing(false);
    const next = text?.trim();
    if (next) onRename(next);
  };
  return (
    <input
      className="rounded border border-border px-1 text-sm"
      defaultValue={label}
      autoFocus
      onBlur={(e) => done(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") done(e.currentTarget.value);
        else if (e.key === "Escape") done(null);
      }}
    />
  );
}

function SpeechScan({ channel, singleFile }: { channel: ChannelConfigEntry; singleFile: boolean }) {
  const { seek } = useAudioSyncStable();
  const [busy, setBusy] = useState(false);
  const [found, setFound] = useState<{ start: number; segments: number; method: string } | null>(null);
  const scan = async () => {
    setBusy(true);
    try {
      const r = await scanSpeechActivity(channel.path, singleFile ? channel.index : 0);
      setFound({ start: r.firstSpeechStart, segments: r.speechSegments.length, method: formatVadMethodLabel(r.method) ?? r.method });
    } catch (error) {
      console.warn("[multichannel] speech scan failed", error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <span className="flex gap-1">
      <button type="button" className="text-xs underline" disabled={busy} onClick={() => void scan()}>
        {busy ? "Scanning…" : "Scan speech"}
      </button>
      {found && (
        <button type="button" className="text-xs" title={`${found.segments} segments · ${found.method}`} onClick={() => seek(found.start, "multichannel-vad")}>
          1st @ {clock(found.start)}
        </button>
      )}
    </span>
  );
}

/** One channel's waveform: bars in its colour, brighter with its gain share, drawn only while on screen. */
function ChannelWaveform(props: { channel: ChannelConfigEntry; stored: Peaks | null; decodeIndex: number; gainShare: number }) {
  const { channel, gainShare } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const memo = useRef<CanvasMemo>({ width: 0, height: 0, ratio: 0 });
  const [visible, setVisible] = useState(false);
  // decoded only once the row is on screen, at the dock's bin count
  const [fetched, setFetched] = useState<Peaks | null | "failed">(null);
  useEffect(() => {
    if (!visible || props.stored || fetched !== null || !channel.path) return;
    let live = true;
    computeWaveformPeaksForChannel(channel.path, props.decodeIndex, CHANNEL_PANEL_BINS)
      .then((p) => live && setFetched(p.min.length > 0 ? { duration: p.duration, min: Float32Array.from(p.min), max: Float32Array.from(p.max) } : "failed"))
      .catch(() => live && setFetched("failed"));
    return () => {
      live = false;
    };
  }, [visible, props.stored, fetched, channel.path, props.decodeIndex]);
  const peaks = props.stored ?? (fetched === "failed" ? null : fetched);
  useEffect(() => {
    const el = canvas.current;
    if (!el || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(([entry]) => setVisible(entry.isIntersecting));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!visible || !el || !ctx || !peaks) return;
    const width = el.clientWidth;
    const height = el.clientHeight;
    if (width < 4) return;
    fitCanvasToDevicePixels(el, ctx, width, height, memo.current);
    ctx.clearRect(0, 0, width, height);
    const bars = Math.max(1, Math.floor(width / WAVEFORM_BAR_SPACING_PX));
    ctx.globalAlpha = 0.55 + 0.45 * gainShare;
    ctx.fillStyle = channelColor(channel.index);
    drawPeakBars(ctx, bucketPeaks(peaks.min, peaks.max, 0, peaks.min.length, bars), width, height / 2, height / 2, 1, 0.62);
    ctx.globalAlpha = 1;
  }, [visible, peaks, gainShare, channel.index]);
  if (fetched === "failed" && !props.stored) return <span className="text-xs text-muted-foreground">Waveform unavailable</span>;
  return <canvas ref={canvas} className="h-6 w-full" />;
}

export function MultiChannelPanel(props: MultiChannelPanelProps) {
  const { channels, onAction } = props;
  const [shown, setShown] = useState(true);
  const stored = useMemo(() => storedChannelPeaks(props.channelPeaks), [props.channelPeaks]);
  const { seek } = useAudioSyncStable();
  const set = (index: number, change: Partial<ChannelConfigEntry>, reason: string | null) => onAction(channels.map((c) => (c.index === index ? { ...c, ...change } : c)), reason);
  const maxGain = Math.max(0.000001, ...channels.map((c) => c.volume));
  return (
    <section data-multichannel-panel>
      <header className="flex items-center justify-between">
        <h3 className="text-sm font-semibold">
          Multi-Channel Audio ({channels.length} channels{props.singleFile ? " - TRM" : ""})
        </h3>
        <button type="button" className="text-xs underline" onClick={() => setShown(!shown)}>
          {shown ? "Hide" : "Show"}
        </button>
      </header>
      {shown && (
        <>
          <div className="flex gap-2">
            <button type="button" className="text-xs underline" title="Turn off all channels (transcript words from these channels will be hidden)" onClick={() => onAction(channels.map((c) => ({ ...c, enabled: false })), "disable-all-channels")}>
              Turn off all channels
            </button>
            <button type="button" className="text-xs underline" title="Turn on all channels" onClick={() => onAction(channels.map((c) => ({ ...c, enabled: true })), "enable-all-channels")}>
              Turn on all
            </button>
          </div>
          {channels.map((c) => (
            <div key={c.index} className="flex flex-col gap-1 border-t border-border py-1">
              <div className="flex items-center gap-2">
                <button type="button" className="text-xs" title={c.enabled ? "Disable channel" : "Enable channel"} onClick={() => set(c.index, { enabled: !c.enabled }, `toggle-channel-${c.index}`)}>
                  {c.enabled ? "On" : "Off"}
                </button>
                <ChannelLabel label={c.label} onRename={(label) => set(c.index, { label }, null)} />
                <span className="truncate text-xs text-muted-foreground">{basename(c.path)}</span>
                <input type="range" min={0} max={2} step={0.01} value={c.volume} aria-label={`Gain for ${c.label}`} onChange={(e) => set(c.index, { volume: Number(e.currentTarget.value) }, `set-volume-${c.index}`)} />
                <span className="text-xs tabular-nums">{Math.round(c.volume * 100)}%</span>
                <SpeechScan channel={c} singleFile={props.singleFile} />
              </div>
              {props.firstWordsByChannel?.[c.index] && (
                <div className="text-xs">
                  First words (channel split):{" "}
                  <button type="button" className="underline" onClick={() => seek(props.firstWordsByChannel![c.index].start, "multichannel")}>
                    at {clock(props.firstWordsByChannel[c.index].start)}
                  </button>{" "}
                  {props.firstWordsByChannel[c.index].text}
                </div>
              )}
              <div className="flex items-center gap-2">
                <span className="w-16 shrink-0 truncate text-xs">{c.label}</span>
                <ChannelWaveform channel={c} stored={stored[c.index] ?? null} decodeIndex={props.singleFile ? c.index : 0} gainShare={c.volume / maxGain} />
              </div>
            </div>
          ))}
        </>
      )}
    </section>
  );
}
