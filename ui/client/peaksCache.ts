// Cached mix peaks per transcript. Only saving or computing peaks changes them, so nothing else
// invalidates this cache.
import { shareInFlight } from "./inFlight";
import { invoke } from "./transport";
import type { WaveformPeaksDto } from "./types";

const peaks = new Map<string, WaveformPeaksDto>();
const pending = new Map<string, Promise<WaveformPeaksDto | null>>();

export function getWaveformPeaks(transcriptId: string): Promise<WaveformPeaksDto | null> {
  const cached = peaks.get(transcriptId);
  if (cached) return Promise.resolve(cached);
  return shareInFlight(pending, transcriptId, () =>
    invoke<WaveformPeaksDto | null>("get_waveform_peaks", { transcriptId }).then((reply) => {
      setWaveformPeaksCache(transcriptId, reply);
      return reply;
    }),
  );
}

export function setWaveformPeaksCache(transcriptId: string, value: WaveformPeaksDto | null | undefined): void {
  if (value) peaks.set(transcriptId, value);
  else peaks.delete(transcriptId);
}
