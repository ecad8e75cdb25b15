// Cached mix peaks per transcript. Only saving or computing peaks changes them, so nothing else
// invalidates this cache.
import { invoke } from "./transport";
import type { WaveformPeaksDto } from "./types";

const peaks = new Map<string, WaveformPeaksDto>();
const pending = new Map<string, Promise<WaveformPeaksDto | null>>();

export function getWaveformPeaks(transcriptId: string): Promise<WaveformPeaksDto | null> {
  const cached = peaks.get(transcriptId);
  if (cached) return Promise.resolve(cached);
  const inFlight = pending.get(transcriptId);
  if (inFlight) return inFlight;
  const fetch = invoke<WaveformPeaksDto | null>("get_waveform_peaks", { transcriptId })
    .then((reply) => {
      setWaveformPeaksCache(transcriptId, reply);
      return reply;
    })
    .finally(() => {
      if (pending.get(transcriptId) === fetch) pending.delete(transcriptId);
    });
  pending.set(transcriptId, fetch);
  return fetch;
}

export function setWaveformPeaksCache(transcriptId: string, value: WaveformPeaksDto | null | undefined): void {
  if (value) peaks.set(transcriptId, value);
  else peaks.delete(transcriptId);
}
