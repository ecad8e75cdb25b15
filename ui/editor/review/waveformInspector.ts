// Texts of the waveform inspector's channel table: one formatter per column, "—" for what the
// snapshot does not hold.
import type { compositeWaveformDiagnostics } from "../audio/compositeWaveformDiagnostics";

export type WaveformSnapshot = ReturnType<typeof compositeWaveformDiagnostics>;
type SnapshotChannel = WaveformSnapshot["channels"][number];

const DASH = "—";
const fixed = (n: unknown, digits: number) => (typeof n === "number" && Number.isFinite(n) ? n.toFixed(digits) : DASH);

/** The base name of a path, backslashes read as slashes. */
export const pathBaseName = (path: string | null | undefined) => (path ? (path.replace(/\\/g, "/").split("/").pop() ?? "") : "") || DASH;

function fetchText(fetch: SnapshotChannel["peakFetch"]): string {
  if (!fetch) return DASH;
  if (fetch.ok) return "ok";
  return fetch.error || "err";
}

export function channelTableCells(c: SnapshotChannel) {
  return {
    ch: String(c.channelIndex),
    label: c.label || DASH,
    peakSource: c.peakSource || DASH,
    vol: fixed(c.volume, 2),
    fetch: fetchText(c.peakFetch),
    bins: c.peaks ? String(c.peaks.bins) : DASH,
    dur: fixed(c.peaks?.durationSec, 2),
    meanEnv: typeof c.peaks?.meanHalfEnvelope === "number" ? c.peaks.meanHalfEnvelope.toExponential(3) : DASH,
    file: pathBaseName(c.path),
  };
}

export function levelDataLine(rms: WaveformSnapshot["channelVolumeRms"]): string | null {
  if (!rms) return null;
  return `channel_volume_data: ${rms.seriesCount} series · ${rms.byChannel.map((c) => `ch${c.ch}=${c.rmsBins} bins`).join(", ")}`;
}
