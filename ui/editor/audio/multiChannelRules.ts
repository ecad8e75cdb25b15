// The rules of multichannel playback, without elements or audio nodes: the channel list derived
// for a recording with the saved list laid over it, the default enabled state of a channel, the
// element volumes, the levels read from an analyser and the channel count of a probe.
import {
  type ChannelVolumeEntry,
  detectBleedChannels,
  dominantChannelFromVolumeBinsAtTime,
} from "../../../pipeline/ts";
import type { AudioChunkRow } from "../../client";
import { isTrmFile } from "../../common/recordingTime";

export interface ChannelConfigEntry {
  index: number;
  label: string;
  path: string;
  enabled: boolean;
  volume: number;
}

/**
 * A change of the page's channel list: the new list, or a function of the page's current list. The
 * function form is for changes computed from a list that may already be out of date (the engine's
 * hand-over after a render, a mixer control's click), so that a change made meanwhile is kept.
 */
export type ChannelListUpdate = ChannelConfigEntry[] | ((current: readonly ChannelConfigEntry[]) => ChannelConfigEntry[]);

export interface SavedChannelEntry {
  index: number;
  label?: string | null;
  enabled?: boolean | null;
  volume?: number | null;
}

export interface ChannelFiles {
  allMixPath?: string | null;
  channelPaths?: readonly string[] | null;
}

const TRM_DEFAULT_CHANNELS = 4;
/** Channel elements that drift further than this from the main element are put back in step. */
export const CHANNEL_DRIFT_SEC = 0.15;

const channelPaths = (files: ChannelFiles | null | undefined) => (files?.channelPaths ?? []).filter((p) => typeof p === "string" && p !== "");
const defaultLabel = (index: number) => `Channel ${index + 1}`;

/** Separate channel files when the record lists them; one TRM split in the audio graph when only its mix is known. */
export function playbackMode(files: ChannelFiles | null | undefined): "separate" | "single" | null {
  if (channelPaths(files).length > 0) return "separate";
  const mix = files?.allMixPath;
  return typeof mix === "string" && isTrmFile(mix.trim()) ? "single" : null;
}

/** The page's transport-only flag: the channels, not the main element, are heard. */
export function channelsPlayFromChannelFiles(paths: readonly string[] | null | undefined, chunks: readonly AudioChunkRow[] | null | undefined): boolean {
  return (paths?.length ?? 0) > 0 || (chunks ?? []).some((c) => c.channelIndex >= 0);
}

/**
 * A new transcript's channel: only channel 0 without a volume series; else every channel but the
 * bleed channels; with none of those, the channel dominating the first bin (channel 0 when none does).
 */
export function defaultChannelEnabled(index: number, series: readonly ChannelVolumeEntry[] | null | undefined, durationSec: number): boolean {
  if (!series || series.length === 0 || !(durationSec > 0)) return index === 0;
  const bleed = detectBleedChannels(series, durationSec);
  if (bleed.size > 0) return !bleed.has(index);
  return index === (dominantChannelFromVolumeBinsAtTime(series, 0, durationSec) ?? 0);
}

/** The saved list laid over a list by index: a non-empty label, an enabled flag and a gain replace theirs. */
function overlaySavedChannels(list: readonly ChannelConfigEntry[], saved: readonly SavedChannelEntry[] | null | undefined): ChannelConfigEntry[] {
  if (!saved || saved.length === 0) return [...list];
  return list.map((entry) => {
    const s = saved.find((e) => e?.index === entry.index);
    if (!s) return entry;
    const label = typeof s.label === "string" && s.label.trim() !== "" ? s.label : entry.label;
    return {
      ...entry,
      label,
      enabled: typeof s.enabled === "boolean" ? s.enabled : entry.enabled,
      volume: typeof s.volume === "number" && Number.isFinite(s.volume) ? s.volume : entry.volume,
    };
  });
}

export interface ChannelListInput {
  channelFiles: ChannelFiles | null | undefined;
  saved: readonly SavedChannelEntry[] | null | undefined;
  volumeSeries?: readonly ChannelVolumeEntry[] | null;
  volumeHintDurationSec?: number;
  duration?: number;
  /** Channels that own transcript words, and channels the speaker assignment found active. */
  wordChannels?: ReadonlySet<number>;
  assignmentActiveChannels?: ReadonlySet<number>;
  /** The channel count of a single TRM file once known. */
  singleFileChannelCount?: number;
}

/** The engine's own channel list for a recording (empty when it is not multichannel). */
export function deriveChannelList(input: ChannelListInput): ChannelConfigEntry[] {
  const mode = playbackMode(input.channelFiles);
  const saved = input.saved ?? [];
  if (mode === "separate") {
    const duration = (input.volumeHintDurationSec ?? 0) > 0 ? (input.volumeHintDurationSec as number) : (input.duration ?? 0) > 0 ? (input.duration as number) : 0;
    const list = channelPaths(input.channelFiles).map((path, index) => ({
      index,
      label: defaultLabel(index),
      path,
      volume: 1,
      enabled:
        saved.length > 0 ||
        !!input.wordChannels?.has(index) ||
        !!input.assignmentActiveChannels?.has(index) ||
        defaultChannelEnabled(index, input.volumeSeries, duration),
    }));
    return overlaySavedChannels(list, saved);
  }
  if (mode === "single") {
    const count = input.singleFileChannelCount ?? (saved.length >= 2 ? saved.length : TRM_DEFAULT_CHANNELS);
    const path = (input.channelFiles?.allMixPath ?? "").trim();
    const list = Array.from({ length: count }, (_, index) => ({ index, label: defaultLabel(index), path, enabled: true, volume: 1 }));
    return overlaySavedChannels(list, saved);
  }
  return [];
}

/** Lists differ in length or in any index, path, label, enabled flag or gain. */
export function channelListsDiffer(a: readonly ChannelConfigEntry[], b: readonly ChannelConfigEntry[]): boolean {
  if (a.length !== b.length) return true;
  return a.some((x, i) => {
    const y = b[i];
    return x.index !== y.index || x.path !== y.path || x.label !== y.label || x.enabled !== y.enabled || x.volume !== y.volume;
  });
}

/** The page's list has the last word on every flag and gain when it matches the engine's in length. */
export function effectiveChannelList(own: readonly ChannelConfigEntry[], page: readonly SavedChannelEntry[] | null | undefined): ChannelConfigEntry[] {
  return page && page.length === own.length ? overlaySavedChannels(own, page) : [...own];
}

const sameSettings = (a: SavedChannelEntry, b: SavedChannelEntry) => a.label === b.label && a.enabled === b.enabled && a.volume === b.volume;

/**
 * The list the engine hands the page when its derivation changed from `previous` to `next`. A
 * channel whose label, flag or gain the page changed since the previous hand-over keeps the page's
 * settings (a slider moved a moment before the files were rebound, a change not written yet, is not
 * undone); every other channel, and any change of the number of channels, follows the derivation.
 */
export function handedChannelList(next: readonly ChannelConfigEntry[], previous: readonly ChannelConfigEntry[], page: readonly SavedChannelEntry[] | null | undefined): ChannelConfigEntry[] {
  if (!page || page.length !== previous.length || next.length !== previous.length) return [...next];
  const changedByPage = page.filter((entry) => {
    const was = previous.find((e) => e.index === entry?.index);
    return was !== undefined && !sameSettings(was, entry);
  });
  return overlaySavedChannels(next, changedByPage);
}

/** A channel element's volume: its gain clamped to what an element can play, 0 when off. */
export const channelElementVolume = (entry: Pick<ChannelConfigEntry, "enabled" | "volume">) => (entry.enabled ? Math.min(1, Math.max(0, entry.volume)) : 0);

/** A gain node's value in the single-file graph: the gain itself (up to 2), 0 when off. */
export const channelGraphGain = (entry: Pick<ChannelConfigEntry, "enabled" | "volume">) => (entry.enabled ? Math.max(0, entry.volume) : 0);

/** The RMS of an analyser's time-domain bytes read as (byte − 128) / 128; 0 without bytes. */
export function timeDomainRms(bytes: ArrayLike<number>): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 1) {
    const v = (bytes[i] - 128) / 128;
    sum += v * v;
  }
  return Math.sqrt(sum / bytes.length);
}

/** The level of an analyser's time-domain bytes: RMS around 128, times 4, at most 1. */
export function analyserLevel(bytes: ArrayLike<number>): number {
  return Math.min(1, timeDomainRms(bytes) * 4);
}

/** The channel count of the first audio stream of a probe; 4 when the probe says nothing usable. */
export function channelCountFromProbe(probe: unknown): number {
  const streams = (probe as { streams?: unknown } | null)?.streams;
  if (Array.isArray(streams)) {
    for (const s of streams as { codec_type?: unknown; channels?: unknown }[]) {
      if (s?.codec_type === "audio" && typeof s.channels === "number" && Number.isInteger(s.channels) && s.channels > 0) return s.channels;
    }
  }
  return TRM_DEFAULT_CHANNELS;
}

/** How often levels are reported while the main element plays (paused, they are zero, reported once). */
export const LEVEL_REPORT_INTERVAL_MS = 48;

const MAX_CHANNEL_GAIN = 2;

/** The channel the dock's "+/-10%" items act on: the first enabled one, else the first. */
export function selectedAdjusterChannel(config: readonly ChannelConfigEntry[]): ChannelConfigEntry | undefined {
  return config.find((c) => c.enabled) ?? config[0];
}

/** The list with `step` (gain units) added to the chosen channels' gains, each held within [0, 2]. */
export function adjustChannelGains(config: readonly ChannelConfigEntry[], chosen: (entry: ChannelConfigEntry) => boolean, step: number): ChannelConfigEntry[] {
  return config.map((c) => (chosen(c) ? { ...c, volume: Math.round(Math.min(MAX_CHANNEL_GAIN, Math.max(0, c.volume + step)) * 1000) / 1000 } : c));
}
