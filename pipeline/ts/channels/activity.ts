// Speech activity in the recipe's form: from a core speech scan, or read off the channels' RMS
// curves alone when no scan is at hand.
import { speechScanToParsedActivity } from "../../../ui/common/activityAnalysis";
import type { SpeechScanResult } from "../invoke/recipeFfmpeg";
import { CHANNEL_VOLUME_ACTIVE_THRESHOLD, type ChannelVolumeEntry, volumeBinCount } from "./channelLevels";

export {
  computeSilenceIntervalsFromVad,
  DEFAULT_VAD_SILENCE_MIN_GAP_SEC,
  mergeSilenceIntervalSources,
  type SilenceInterval,
} from "../../../ui/common/silenceIntervals";

interface Span {
  start: number;
  end: number;
}

export interface SpeechActivityAnalysis {
  firstSpeechStart: number;
  activityIntervals: (Span & { avgLevel: number })[];
  silencePeriods: Span[];
}

const RMS_INTERVAL_LEVEL = 0.6;
const MIN_INTERVAL_SEC = 0.08;
const MERGE_GAP_SEC = 0.25;
const SILENCE_EDGE_SEC = 0.05;
const QUIET_THRESHOLD_SHARE = 0.25;

/** The scan's activity intervals, or its speech segments when it has none. */
export function speechScanToActivityAnalysis(scan: SpeechScanResult): SpeechActivityAnalysis {
  const { firstSpeechStart, activityIntervals, silencePeriods } = speechScanToParsedActivity(scan);
  return { firstSpeechStart, activityIntervals, silencePeriods };
}

/** Speech where the loudest channel reaches the threshold (a quarter of the peak in a quiet recording). */
export function speechActivityFromRms(data: readonly ChannelVolumeEntry[], durationSec: number, threshold = CHANNEL_VOLUME_ACTIVE_THRESHOLD): SpeechActivityAnalysis {
  if (data.length === 0 || durationSec <= 0) return { firstSpeechStart: 0, activityIntervals: [], silencePeriods: [] };
  const bins = volumeBinCount(data);
  const width = durationSec / bins;
  const levels = Array.from({ length: bins }, (_, b) => Math.max(0, ...data.map((entry) => entry.rms[b] ?? 0)));
  const peak = Math.max(...levels);
  const speechLevel = peak > 0 && peak < threshold ? peak * QUIET_THRESHOLD_SHARE : threshold;

  const runs: Span[] = [];
  let from: number | undefined;
  for (let b = 0; b <= bins; b++) {
    const speech = b < bins && levels[b] >= speechLevel;
    if (speech && from === undefined) from = b;
    if (!speech && from !== undefined) {
      runs.push({ start: from * width, end: b === bins ? durationSec : b * width });
      from = undefined;
    }
  }
  const merged: Span[] = [];
  for (const run of runs.filter((r) => r.end - r.start >= MIN_INTERVAL_SEC).sort((a, b) => a.start - b.start)) {
    const last = merged[merged.length - 1];
    if (last && run.start <= last.end + MERGE_GAP_SEC) last.end = Math.max(last.end, run.end);
    else merged.push({ ...run });
  }

  const silencePeriods: Span[] = [];
  if (merged.length === 0) {
    silencePeriods.push({ start: 0, end: durationSec });
  } else {
    if (merged[0].start > SILENCE_EDGE_SEC) silencePeriods.push({ start: 0, end: merged[0].start });
    for (let i = 1; i < merged.length; i++) {
      if (merged[i].start - merged[i - 1].end > SILENCE_EDGE_SEC) silencePeriods.push({ start: merged[i - 1].end, end: merged[i].start });
    }
    const lastEnd = merged[merged.length - 1].end;
    if (lastEnd < durationSec - SILENCE_EDGE_SEC) silencePeriods.push({ start: lastEnd, end: durationSec });
  }
  return {
    firstSpeechStart: merged[0]?.start ?? 0,
    activityIntervals: merged.map((span) => ({ ...span, avgLevel: RMS_INTERVAL_LEVEL })),
    silencePeriods,
  };
}
