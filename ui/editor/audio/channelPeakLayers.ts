// Where the transport's channel layers come from: the transcript's stored channel peaks first,
// the rest decoded on demand, then one coloured layer per channel of the channel list.
import type { WaveformPeaksDto } from "../../client";
import { isTrmFile } from "../../common/recordingTime";
import { channelColor } from "./waveformPrimitives";
import type { WaveformLayer } from "./waveformScene";

/** Channel peaks are decoded at this many bins. */
const CHANNEL_PEAK_BINS = 1500;

export interface ChannelListEntry {
  index: number;
  label: string;
  path?: string | null;
  enabled: boolean;
  volume?: number;
}

export interface ChannelFilesRecord {
  allMixPath?: string | null;
  channelPaths?: readonly string[] | null;
}

interface ChannelPeaks {
  duration: number;
  min: Float32Array;
  max: Float32Array;
}

export type PeaksByChannel = Record<number, ChannelPeaks | undefined>;
type FetchResult = { ok: true } | { ok: false; error: string };
export type FetchResults = Record<number, FetchResult | undefined>;

const channelPathsOf = (files: ChannelFilesRecord | null | undefined) => (files?.channelPaths ?? []).filter((p) => typeof p === "string" && p.trim() !== "");

/** Separate channel files, a TRM mix, or a list of at least two channels. */
export function isMultichannelRecording(files: ChannelFilesRecord | null | undefined, channels: readonly ChannelListEntry[]): boolean {
  const mix = files?.allMixPath;
  return channelPathsOf(files).length > 0 || (typeof mix === "string" && isTrmFile(mix.trim())) || channels.length >= 2;
}

/** Each separate channel file is mono (index 0); inside one TRM the channel keeps its own index. */
function peakDecodeIndex(files: ChannelFilesRecord | null | undefined, channelIndex: number): number {
  return channelPathsOf(files).length > 0 ? 0 : channelIndex;
}

export interface PeakRequest {
  channelIndex: number;
  path: string;
  decodeIndex: number;
}

/** The channels to decode: a non-blank path and no stored peaks. */
export function channelPeakRequests(
  channels: readonly ChannelListEntry[],
  files: ChannelFilesRecord | null | undefined,
  stored: PeaksByChannel,
): PeakRequest[] {
  return channels
    .filter((c) => typeof c.path === "string" && c.path.trim() !== "" && !stored[c.index])
    .map((c) => ({ channelIndex: c.index, path: c.path as string, decodeIndex: peakDecodeIndex(files, c.index) }));
}

/** All requests at once; each channel ends with peaks or a failure text, never a throw. */
async function fetchChannelPeaks(
  requests: readonly PeakRequest[],
  compute: (path: string, decodeIndex: number, bins: number) => Promise<WaveformPeaksDto>,
): Promise<{ peaks: PeaksByChannel; results: FetchResults }> {
  const peaks: PeaksByChannel = {};
  const results: FetchResults = {};
  await Promise.all(
    requests.map(async ({ channelIndex, path, decodeIndex }) => {
      try {
        const got = await compute(path, decodeIndex, CHANNEL_PEAK_BINS);
        if (!got?.min?.length || !got?.max?.length) throw new Error("decode returned no bins");
        peaks[channelIndex] = { duration: got.duration, min: Float32Array.from(got.min), max: Float32Array.from(got.max) };
        results[channelIndex] = { ok: true };
      } catch (error) {
        results[channelIndex] = { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    }),
  );
  return { peaks, results };
}

/** Stored channel peaks, keyed by channel index as text, as float arrays; unusable entries left out. */
export function storedChannelPeaks(record: Record<string, WaveformPeaksDto> | null | undefined): PeaksByChannel {
  const out: PeaksByChannel = {};
  for (const [key, p] of Object.entries(record ?? {})) {
    const index = Number(key);
    if (!Number.isInteger(index) || !Array.isArray(p?.min) || !Array.isArray(p?.max) || p.min.length === 0) continue;
    out[index] = { duration: Number(p.duration) || 0, min: Float32Array.from(p.min), max: Float32Array.from(p.max) };
  }
  return out;
}

/** One layer per listed channel with peaks (stored before fetched), in list order. */
export function compositeChannelLayers(channels: readonly ChannelListEntry[], stored: PeaksByChannel, fetched: PeaksByChannel): WaveformLayer[] {
  const layers: WaveformLayer[] = [];
  for (const c of channels) {
    const p = stored[c.index] ?? fetched[c.index];
    if (!p) continue;
    layers.push({
      min: p.min,
      max: p.max,
      duration: p.duration,
      color: channelColor(c.index),
      enabled: c.enabled,
      label: c.label,
      channelIndex: c.index,
      showOnComposite: true,
      volume: Math.min(2, Math.max(0, Number.isFinite(c.volume) ? (c.volume as number) : 1)),
    });
  }
  return layers;
}

export interface ChannelPeakState {
  transcriptId: string | null;
  peaks: PeaksByChannel;
  results: FetchResults;
}

/**
 * The dock's fetched channel peaks: each load supersedes the ones before it (their answers are
 * dropped), a new transcript starts empty, and a load's results replace the previous results.
 */
export function createChannelPeakLoader(
  compute: (path: string, decodeIndex: number, bins: number) => Promise<WaveformPeaksDto>,
  onChange: (state: ChannelPeakState) => void,
) {
  let state: ChannelPeakState = { transcriptId: null, peaks: {}, results: {} };
  let latest = 0;
  const publish = (next: ChannelPeakState) => {
    state = next;
    onChange(state);
  };
  return {
    async load(transcriptId: string | null, requests: readonly PeakRequest[]): Promise<void> {
      const mine = ++latest;
      if (transcriptId !== state.transcriptId) publish({ transcriptId, peaks: {}, results: {} });
      const { peaks, results } = await fetchChannelPeaks(requests, compute);
      if (mine !== latest) return;
      const kept: PeaksByChannel = { ...state.peaks, ...peaks };
      for (const [index, r] of Object.entries(results)) if (r && !r.ok) delete kept[Number(index)];
      publish({ transcriptId, peaks: kept, results });
    },
    /** Later answers of loads already started are dropped. */
    cancel(): void {
      latest += 1;
    },
  };
}
