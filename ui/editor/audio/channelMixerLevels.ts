// What the channel mixer shows: levels read off the stored channel peaks or the volume series,
// the engine's live levels while playing, smoothing, the speaking channel, the activity lights'
// look, and the slider sessions that report a finished gain change.
import { argmaxWithGap, type ChannelVolumeEntry, dominantChannelFromVolumeBinsAtTime, normalizeRelativeRms, volumeBinAt, volumeBinCount } from "../../../pipeline/ts";

interface LevelChannel {
  index: number;
  enabled: boolean;
  volume: number;
}

interface Peaks {
  duration: number;
  max: ArrayLike<number>;
}

const ACTIVITY_FLOOR = 0.03;
const DOMINANT_MARGIN = 0.08;
const RISE = 0.42;
const FALL_KEEP = 0.78;
const NEIGHBOURS = 3;
const clamp01 = (v: number) => Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0));
const slots = (indices: readonly number[]) => new Array<number>(Math.max(3, ...indices) + 1).fill(0);

/** Levels at time t from each enabled channel's stored peaks, weighted over seven bins; null when all are silent. */
export function levelsFromPeaksAt(channels: readonly LevelChannel[], peaks: Record<number, Peaks | undefined>, t: number): number[] | null {
  const out = slots(channels.map((c) => c.index));
  let any = false;
  for (const c of channels) {
    const p = peaks[c.index];
    const bins = p?.max.length ?? 0;
    if (!c.enabled || !p || bins === 0) continue;
    const duration = p.duration > 0 ? p.duration : 1;
    const b = Math.min(bins - 1, Math.max(0, Math.floor((t / duration) * bins)));
    let sum = 0;
    let weights = 0;
    for (let o = -NEIGHBOURS; o <= NEIGHBOURS; o += 1) {
      const w = 1 / (1 + 0.65 * Math.abs(o));
      sum += Math.abs(p.max[Math.min(bins - 1, Math.max(0, b + o))] ?? 0) * w;
      weights += w;
    }
    const y = (sum / weights) * Math.max(0, c.volume);
    if (y > 0) any = true;
    if (c.index >= 0) out[c.index] = y > 0 ? Math.min(1, y ** 0.62 * 1.05) : 0;
  }
  return any ? out : null;
}

/** Levels at time t from the volume series, relative to the loudest channel; null without a series or duration. */
export function persistedLevelsAt(series: readonly ChannelVolumeEntry[] | null | undefined, t: number, durationSec: number): number[] | null {
  if (!series || series.length === 0 || !(durationSec > 0)) return null;
  const bin = volumeBinAt(t, durationSec, volumeBinCount(series));
  const out = slots(series.map((s) => s.ch));
  for (const s of series) if (s.ch >= 0) out[s.ch] = Number(s.rms[bin]) || 0;
  return normalizeRelativeRms(out);
}

/** Which levels the meters show: at rest the peaks, else the series; playing, the engine's levels join in. */
export function chooseDisplayLevels(input: { playing: boolean; peakLevels: number[] | null; persisted: number[] | null; activity: readonly number[] | null | undefined }): number[] | null {
  const { playing, peakLevels, persisted } = input;
  if (!playing) return peakLevels ?? persisted;
  const activity = input.activity && input.activity.some((v) => v > ACTIVITY_FLOOR) ? input.activity : null;
  if (peakLevels) return activity ? peakLevels.map((v, i) => Math.min(1, Math.max(v, activity[i] ?? 0))) : peakLevels;
  if (persisted) return persisted;
  return activity ? activity.map(clamp01) : null;
}

/** While playing, meters rise quickly and fall slowly; at rest they only clamp. */
export function smoothLevels(previous: readonly number[] | null, next: readonly number[], playing: boolean): number[] {
  if (!playing) return next.map(clamp01);
  return next.map((n, i) => {
    const p = previous?.[i] ?? 0;
    return clamp01(n >= p ? p + (n - p) * RISE : p * FALL_KEEP + n * (1 - FALL_KEEP));
  });
}

/** The speaking channel: the series decides when there is one; else, while playing, a clear leader of the meters. */
export function dominantChannel(input: {
  series: readonly ChannelVolumeEntry[] | null | undefined;
  durationSec: number;
  time: number;
  playing: boolean;
  displayLevels: readonly number[] | null;
}): number | null {
  if (input.series && input.series.length > 0 && input.durationSec > 0) return dominantChannelFromVolumeBinsAtTime(input.series, input.time, input.durationSec) ?? null;
  if (!input.playing || !input.displayLevels) return null;
  const best = argmaxWithGap(input.displayLevels);
  return best && best.margin >= DOMINANT_MARGIN ? best.winner : null;
}

/** An activity light: brighter and larger with its level, the speaking channel larger still, a glow above 0.05. */
export function ledAppearance(level: number, dominant: boolean): { opacity: number; scale: number; glowPx: number | null } {
  const l = clamp01(level);
  return {
    opacity: Math.min(1, 0.35 + 0.65 * l),
    scale: 1 + (dominant ? 0.35 : 0.15) * l,
    glowPx: l > 0.05 ? 4 + (dominant ? 10 : 6) * l : null,
  };
}

export interface SliderCommit {
  channelIndex: number;
  fromVolume: number;
  toVolume: number;
  deltaPercent: number;
  anchor: { x: number; y: number };
}

/** One open session per channel from its first touch to its commit; changes under 0.1 % commit nothing. */
export function createSliderSessions(onCommit: (commit: SliderCommit) => void) {
  const open = new Map<number, number>();
  return {
    begin(channelIndex: number, volume: number): void {
      if (!open.has(channelIndex)) open.set(channelIndex, Number.isFinite(volume) ? volume : 1);
    },
    commit(channelIndex: number, value: number, anchor: { x: number; y: number }): void {
      const from = open.get(channelIndex);
      if (from === undefined) return;
      open.delete(channelIndex);
      const deltaPercent = Math.abs(value - from) * 100;
      if (deltaPercent >= 0.1) onCommit({ channelIndex, fromVolume: from, toVolume: value, deltaPercent, anchor });
    },
  };
}
