// Per-channel RMS level curves of a recording ({ch, rms}, one linear level per time bin) and what
// the steps and the editor read off them: peaks, active channels, gains that would even the
// channels out, overtalk, the loudest channel at a moment, and channels that only carry bleed.

export interface ChannelVolumeEntry {
  ch: number;
  rms: number[];
}

export interface OvertalkRegion {
  start: number;
  end: number;
  channels: number[];
}

export const CHANNEL_VOLUME_ACTIVE_THRESHOLD = 0.05;
export const RMS_NORM_EPS = 0.000001;
export const PROOFREADER_MIN_CHANNEL_GAIN = 0.25;
export const PROOFREADER_MAX_CHANNEL_GAIN = 2;
/** Curves of one voice heard on every channel rise and fall together; separate talkers take turns. */
export const ONE_VOICE_MIN_CORRELATION = 0.8;
/** The width of a level bin: narrower than a turn, so a bin holds one talker. */
export const VOLUME_BIN_SEC = 0.25;
/** The core's cap on a curve's bins: 0.25 s bins for twelve hours, a bounded curve beyond. */
export const MAX_VOLUME_BINS = 172_800;
const MIN_VOLUME_BINS = 50;
const OVERTALK_LEVEL = 0.05;
const BLEED_SHARE = 0.82;
const FALLBACK_ACTIVE_SHARE = 0.2;

type Fields = Record<string, unknown>;
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const level = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The largest level of a curve; 0 for an empty one. */
export function channelPeak(rms: readonly unknown[]): number {
  let peak = 0;
  rms.forEach((value, i) => {
    const v = level(value);
    if (i === 0 || v > peak) peak = v;
  });
  return peak;
}

/** The bin count of the data: its longest curve, at least 1. */
export function volumeBinCount(data: readonly ChannelVolumeEntry[]): number {
  return Math.max(1, ...data.map((entry) => entry.rms.length));
}

/** The bin count that gives a recording of D seconds bins of `VOLUME_BIN_SEC`, within the core's bounds. */
export function volumeBinsForDuration(durationSec: number): number {
  if (!(durationSec > 0) || !Number.isFinite(durationSec)) return MIN_VOLUME_BINS;
  return Math.min(MAX_VOLUME_BINS, Math.max(MIN_VOLUME_BINS, Math.ceil(durationSec / VOLUME_BIN_SEC)));
}

/** The bin of time t in a recording of D seconds cut into N bins, clamped to the bins. */
export function volumeBinAt(t: number, durationSec: number, bins: number): number {
  return Math.min(bins - 1, Math.max(0, Math.floor((t / durationSec) * bins)));
}

/** Channels whose peak exceeds the threshold; when none does, those within a fifth of the loudest. */
export function countActiveChannelsFromVolume(
  data: readonly ChannelVolumeEntry[],
  threshold = CHANNEL_VOLUME_ACTIVE_THRESHOLD,
): { activeChannelCount: number; activeChannels: number[] } {
  const peaks = data.map((entry) => ({ ch: entry.ch, peak: channelPeak(entry.rms) }));
  let active = peaks.filter((p) => p.peak > threshold);
  const highest = Math.max(0, ...peaks.map((p) => p.peak));
  if (active.length === 0 && highest > 0) active = peaks.filter((p) => p.peak >= FALLBACK_ACTIVE_SHARE * highest);
  const activeChannels = active.map((p) => p.ch).sort((a, b) => a - b);
  return { activeChannelCount: activeChannels.length, activeChannels };
}

/** Gains that bring each active channel's peak to the loudest one's, clamped; 1 for the rest. */
export function computeChannelGainsFromPeakRms(data: readonly ChannelVolumeEntry[]): Record<number, number> {
  if (data.length === 0) return {};
  const peaks = data.map((entry) => ({ ch: entry.ch, peak: channelPeak(entry.rms) }));
  const active = new Set(countActiveChannelsFromVolume(data).activeChannels);
  const considered = active.size > 0 ? peaks.filter((p) => active.has(p.ch)) : peaks;
  const audible = considered.filter((p) => p.peak > 0).map((p) => p.peak);
  const reference = audible.length > 0 ? Math.max(...audible) : Math.max(RMS_NORM_EPS, ...peaks.map((p) => p.peak));
  const consideredChannels = new Set(considered.map((p) => p.ch));
  const gains: Record<number, number> = {};
  for (const { ch, peak } of peaks) {
    gains[ch] =
      !consideredChannels.has(ch) || peak <= 0
        ? 1
        : Math.min(PROOFREADER_MAX_CHANNEL_GAIN, Math.max(PROOFREADER_MIN_CHANNEL_GAIN, reference / peak));
  }
  return gains;
}

/** Runs of consecutive bins in which two or more channels are loud at once. */
export function computeOvertalkRegions(data: readonly ChannelVolumeEntry[], durationSec: number): OvertalkRegion[] {
  const bins = volumeBinCount(data);
  const width = durationSec / bins;
  const regions: OvertalkRegion[] = [];
  let open: OvertalkRegion | undefined;
  for (let b = 0; b < bins; b++) {
    const loud = data.filter((entry) => level(entry.rms[b]) > OVERTALK_LEVEL).map((entry) => entry.ch);
    if (loud.length < 2) {
      open = undefined;
      continue;
    }
    if (open) {
      open.end = (b + 1) * width;
      open.channels = [...new Set([...open.channels, ...loud])].sort((x, y) => x - y);
    } else {
      open = { start: b * width, end: (b + 1) * width, channels: [...loud].sort((x, y) => x - y) };
      regions.push(open);
    }
  }
  return regions;
}

/** Every level divided by the largest (not below 0), kept off zero by a tiny epsilon. */
export function normalizeRelativeRms(levels: readonly number[]): number[] {
  if (levels.length === 0) return [];
  const m = Math.max(0, ...levels);
  return levels.map((v) => v / (m + RMS_NORM_EPS));
}

/** The index of the largest value (the earlier on ties) and its lead over the runner-up. */
export function argmaxWithGap(values: readonly number[], skip?: ReadonlySet<number>): { winner: number; margin: number } | undefined {
  let best: number | undefined;
  let second: number | undefined;
  let winner = -1;
  values.forEach((value, i) => {
    if (skip?.has(i)) return;
    if (best === undefined || value > best) {
      second = best;
      best = value;
      winner = i;
    } else if (second === undefined || value > second) {
      second = value;
    }
  });
  if (best === undefined) return undefined;
  return { winner, margin: best - (second ?? 0) };
}

/**
 * The channel loudest, relative to the others, in the bin of time t. Channel numbers index a level
 * array of at least four slots, so with every level 0 the lowest slot not skipped wins, whether
 * or not it has data.
 */
export function dominantChannelFromVolumeBinsAtTime(
  data: readonly ChannelVolumeEntry[],
  t: number,
  durationSec: number,
  skip?: ReadonlySet<number>,
): number | undefined {
  if (data.length === 0 || durationSec <= 0 || !Number.isFinite(t)) return undefined;
  const bin = volumeBinAt(t, durationSec, volumeBinCount(data));
  const levels = new Array<number>(Math.max(3, ...data.map((entry) => entry.ch)) + 1).fill(0);
  for (const entry of data) {
    if (entry.ch >= 0 && entry.ch < levels.length) levels[entry.ch] = level(entry.rms[bin]);
  }
  return argmaxWithGap(normalizeRelativeRms(levels), skip)?.winner;
}

/**
 * The channel loudest over a word's own span [start, end]: each channel's mean level over the bins
 * the span covers (at least the bin of its start). Without a usable span, the bin of `start`.
 */
export function dominantChannelOverSpan(
  data: readonly ChannelVolumeEntry[],
  start: number,
  end: number,
  durationSec: number,
  skip?: ReadonlySet<number>,
): number | undefined {
  if (data.length === 0 || durationSec <= 0 || !Number.isFinite(start)) return undefined;
  const bins = volumeBinCount(data);
  const first = volumeBinAt(start, durationSec, bins);
  // a word ending exactly on a bin edge does not reach into the next bin
  const last = Number.isFinite(end) && end > start ? Math.max(first, Math.min(bins - 1, Math.ceil((end / durationSec) * bins) - 1)) : first;
  const levels = new Array<number>(Math.max(3, ...data.map((entry) => entry.ch)) + 1).fill(0);
  for (const entry of data) {
    if (entry.ch < 0 || entry.ch >= levels.length) continue;
    let sum = 0;
    for (let b = first; b <= last; b++) sum += level(entry.rms[b]);
    levels[entry.ch] = sum / (last - first + 1);
  }
  return argmaxWithGap(normalizeRelativeRms(levels), skip)?.winner;
}

/** The channel with the strictly largest peak over the whole recording (the first of equals); 0 when none is left. */
export function dominantChannelByPeakRms(data: readonly ChannelVolumeEntry[], skip?: ReadonlySet<number>): number {
  let best: { ch: number; peak: number } | undefined;
  for (const entry of data) {
    if (skip?.has(entry.ch)) continue;
    const peak = channelPeak(entry.rms);
    if (!best || peak > best.peak) best = { ch: entry.ch, peak };
  }
  return best?.ch ?? 0;
}

/** Pearson's correlation of two curves over their common bins; 0 when either is flat. */
function correlation(a: readonly number[], b: readonly number[]): number {
  const n = Math.min(a.length, b.length);
  if (n < 2) return 0;
  let meanA = 0;
  let meanB = 0;
  for (let i = 0; i < n; i++) {
    meanA += a[i];
    meanB += b[i];
  }
  meanA /= n;
  meanB /= n;
  let cov = 0;
  let varA = 0;
  let varB = 0;
  for (let i = 0; i < n; i++) {
    const da = a[i] - meanA;
    const db = b[i] - meanB;
    cov += da * db;
    varA += da * da;
    varB += db * db;
  }
  return varA > 0 && varB > 0 ? cov / Math.sqrt(varA * varB) : 0;
}

/**
 * True when one voice is heard on every listed channel: each pair's curves rise and fall together
 * over time. Peak levels cannot tell this, since a split that evens out the channels' levels gives
 * separate talkers equal peaks too.
 */
export function activeChannelsLookLikeOneVoice(
  data: readonly ChannelVolumeEntry[],
  activeChannels: readonly number[],
  minCorrelation = ONE_VOICE_MIN_CORRELATION,
): boolean {
  const curves = activeChannels.map((ch) => data.find((e) => e.ch === ch)?.rms).filter((rms): rms is number[] => !!rms && channelPeak(rms) > 0);
  if (curves.length < 2) return false;
  for (let i = 0; i < curves.length; i++) {
    for (let j = i + 1; j < curves.length; j++) if (correlation(curves[i], curves[j]) < minCorrelation) return false;
  }
  return true;
}

/**
 * Channels that win nearly every bin (a mix or a channel that hears everyone). Only with three or
 * more channels, and only when two channels would remain.
 */
export function detectBleedChannels(data: readonly ChannelVolumeEntry[], durationSec: number, share = BLEED_SHARE): Set<number> {
  const none = new Set<number>();
  if (data.length < 3 || durationSec <= 0) return none;
  if (countActiveChannelsFromVolume(data).activeChannelCount <= 1) return none;
  if (Math.max(...data.map((entry) => channelPeak(entry.rms))) < CHANNEL_VOLUME_ACTIVE_THRESHOLD) return none;
  const bins = volumeBinCount(data);
  const wins = new Map<number, number>();
  for (let i = 0; i < bins; i++) {
    const ch = dominantChannelFromVolumeBinsAtTime(data, ((i + 0.5) / bins) * durationSec, durationSec);
    if (ch !== undefined) wins.set(ch, (wins.get(ch) ?? 0) + 1);
  }
  const bleed = new Set([...wins].filter(([, count]) => count / bins >= share).map(([ch]) => ch));
  return data.length - bleed.size >= 2 ? bleed : none;
}

/** The valid entries of a list read from outside: a numeric `ch` and a non-empty `rms` list. */
export function validVolumeEntries(value: unknown): ChannelVolumeEntry[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry): entry is { ch: number; rms: unknown[] } => isFields(entry) && typeof entry.ch === "number" && Array.isArray(entry.rms) && entry.rms.length > 0)
    .map((entry) => ({ ch: entry.ch, rms: entry.rms.map(level) }));
}

/** The run metadata's `channelVolumeData`, or undefined when it holds no valid entry. */
export function parseChannelVolumeFromMetadata(metadata: Fields | undefined): ChannelVolumeEntry[] | undefined {
  const entries = validVolumeEntries(metadata?.channelVolumeData);
  return entries.length > 0 ? entries : undefined;
}

/** The run metadata's `overtalkRegions` with numeric bounds; non-numeric channels dropped. */
export function parseOvertalkRegionsFromMetadata(metadata: Fields | undefined): OvertalkRegion[] {
  const regions = metadata?.overtalkRegions;
  if (!Array.isArray(regions)) return [];
  return regions
    .filter((r): r is { start: number; end: number; channels: unknown[] } => isFields(r) && typeof r.start === "number" && typeof r.end === "number" && Array.isArray(r.channels))
    .map((r) => ({ start: r.start, end: r.end, channels: r.channels.filter((ch): ch is number => typeof ch === "number") }));
}

/** The stored column's curves (`channelVolumeData`, else `channel_volume_data`); throws on unparsable JSON. */
export function channelVolumeFromTranscriptRow(row: Fields | null | undefined): ChannelVolumeEntry[] {
  const text = row?.channelVolumeData ?? row?.channel_volume_data;
  if (typeof text !== "string" || text.trim() === "") return [];
  return validVolumeEntries(JSON.parse(text));
}

/** True for a non-empty channel list whose every gain (missing = 1) is unity within the tolerance. */
export function channelConfigVolumesAreDefault(list: readonly { volume?: number | null }[], tolerance = 0.001): boolean {
  return list.length > 0 && list.every((c) => Math.abs((typeof c.volume === "number" ? c.volume : 1) - 1) <= tolerance);
}
