// A record of where each channel's waveform came from, for diagnosing flat or missing layers.

interface Peaks {
  bins?: number;
  duration: number;
  min: ArrayLike<number>;
  max: ArrayLike<number>;
}

export interface PeaksSummary {
  bins: number;
  durationSec: number;
  minOfMinArray: number;
  maxOfMaxArray: number;
  meanHalfEnvelope: number;
  firstBin: { min: number; max: number };
  midBin: { min: number; max: number };
}

function summarisePeaks(peaks: Peaks | null | undefined): PeaksSummary | null {
  if (!peaks || peaks.min.length === 0 || peaks.min.length !== peaks.max.length) return null;
  const n = peaks.min.length;
  let lo = Infinity;
  let hi = -Infinity;
  let envelope = 0;
  for (let b = 0; b < n; b += 1) {
    lo = Math.min(lo, peaks.min[b]);
    hi = Math.max(hi, peaks.max[b]);
    envelope += (Math.abs(peaks.min[b]) + Math.abs(peaks.max[b])) / 2;
  }
  const mid = n >> 1;
  return {
    bins: n,
    durationSec: peaks.duration,
    minOfMinArray: lo,
    maxOfMaxArray: hi,
    meanHalfEnvelope: envelope / n,
    firstBin: { min: peaks.min[0], max: peaks.max[0] },
    midBin: { min: peaks.min[mid], max: peaks.max[mid] },
  };
}

export const DECODE_INDEX_NOTE =
  "One or more client peak fetches failed with “channel index out of range”. Mono split files only expose index 0 to the decoder; if paths are per-channel mono files, the UI may be passing the speaker channel index instead of 0.";
export const FLAT_CHANNEL_NOTE =
  "Some channels have a near-flat peak envelope while others have energy — worth checking whether silent tracks are muted files, wrong path, or decode index mismatch.";

export interface DiagnosticsChannel {
  index: number;
  label: string;
  enabled: boolean;
  volume: number;
  path: string;
}

export function compositeWaveformDiagnostics(input: {
  transcriptId: string | null;
  filename: string | null;
  hasMultiChannel: boolean;
  compositeOverlayLayerCount: number | null;
  mixPeaks: Peaks | null;
  channelVolumeSeries: { ch: number; rms: unknown[] }[] | null;
  channels: readonly DiagnosticsChannel[];
  storedPeaks: Record<number, Peaks | undefined>;
  fetchedPeaks: Record<number, Peaks | undefined>;
  fetchResults: Record<number, { ok: boolean; error?: string } | undefined>;
  now?: Date;
}) {
  const channels = input.channels.map((c, listPosition) => {
    const stored = input.storedPeaks[c.index];
    const fetched = input.fetchedPeaks[c.index];
    const peakSource = stored ? "precomputed_db" : fetched ? "client_fetch" : "none";
    return {
      listPosition,
      channelIndex: c.index,
      label: c.label,
      enabled: c.enabled,
      volume: c.volume,
      path: c.path,
      peakSource,
      ipcDecodeChannelIndexUsed: c.index,
      peakFetch: input.fetchResults[c.index] ?? null,
      peaks: summarisePeaks(stored ?? fetched),
    };
  });
  const notes: string[] = [];
  if (Object.values(input.fetchResults).some((r) => r && !r.ok && /out of range|Channel index/.test(r.error ?? ""))) notes.push(DECODE_INDEX_NOTE);
  const envelopes = channels.filter((c) => c.peakSource !== "none" && c.peaks).map((c) => c.peaks!.meanHalfEnvelope);
  if (envelopes.some((e) => e < 0.000001) && envelopes.some((e) => e > 0.0001)) notes.push(FLAT_CHANNEL_NOTE);
  return {
    capturedAtIso: (input.now ?? new Date()).toISOString(),
    transcriptId: input.transcriptId,
    filename: input.filename,
    hasMultiChannel: input.hasMultiChannel,
    compositeOverlayLayerCount: input.compositeOverlayLayerCount,
    mixPeaks: summarisePeaks(input.mixPeaks),
    channelVolumeRms: input.channelVolumeSeries
      ? { seriesCount: input.channelVolumeSeries.length, byChannel: input.channelVolumeSeries.map((s) => ({ ch: s.ch, rmsBins: s.rms.length })) }
      : null,
    channels,
    notes,
  };
}

export type CompositeWaveformDiagnostics = ReturnType<typeof compositeWaveformDiagnostics>;
