// The speech-guided retime: the recording's speech segments (from the activity analysis, else
// read off the channel levels) take the spoken words in order at the estimated pace; a segment
// holding words not timed by recognition is re-timed by the forced aligner when its word density
// is plausible, else spread proportionally over the segment. Whatever is doubtful is reported.
import type { ActivityAnalysisJson } from "../../../ui/common/activityAnalysis";
import { speechActivityFromRms } from "../channels/activity";
import type { ChannelVolumeEntry } from "../channels/channelLevels";
import { clampSequentialTimings, distributeWordTimingsInGap } from "../court/realign";
import type { WordJson } from "../model/records";
import type { InvokeAlign } from "./aligner";
import { isRetimeSpokenWord, retimePace, tokenDurationWeight } from "./wordPace";

export interface AlignmentUncertainty {
  kind: string;
  severity: "low" | "medium" | "high";
  startSec: number;
  endSec: number;
  wordStartIdx?: number;
  wordEndIdx?: number;
  detail?: string;
}

export interface RetimeSummary {
  segmentsProcessed: number;
  forcedAlignAttempts: number;
  forcedAlignSuccess: number;
  proportionalSegments: number;
  vadMethod: "activity_analysis" | "rms_fallback" | "none";
}

export interface VolumeGuidedAlignmentInput<W extends WordJson = WordJson> {
  words: W[];
  durationSec: number;
  activityAnalysis?: (Pick<ActivityAnalysisJson, "activityIntervals" | "silencePeriods"> & Partial<ActivityAnalysisJson>) | null;
  channelVolumeData?: readonly ChannelVolumeEntry[] | null;
  anchoredWordIndices?: ReadonlySet<number>;
  audioPath?: string | null;
  invokeAlign?: InvokeAlign | null;
  onProgress?: (progress: { segmentIndex: number; totalSegments: number; startSec: number; endSec: number }) => void;
  tokenDensityMinRatio?: number;
  tokenDensityMaxRatio?: number;
}

const MIN_DURATION_SEC = 0.1;
const MIN_SEGMENT_SEC = 0.05;
const MIN_PACE_SEC = 0.08;
const MAX_ALIGN_SEGMENT_SEC = 45;
const ALIGN_PADDING_SEC = 0.15;
const time = (value: unknown) => (typeof value === "number" ? value : 0);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function runVolumeGuidedAlignment<W extends WordJson>(input: VolumeGuidedAlignmentInput<W>) {
  let words: WordJson[] = input.words.map((w) => ({ ...w }));
  const E = Math.max(MIN_DURATION_SEC, input.durationSec);
  const min = input.tokenDensityMinRatio ?? 0.35;
  const max = input.tokenDensityMaxRatio ?? 4.5;
  const uncertainties: AlignmentUncertainty[] = [];
  const summary: RetimeSummary = { segmentsProcessed: 0, forcedAlignAttempts: 0, forcedAlignSuccess: 0, proportionalSegments: 0, vadMethod: "none" };

  let segments: { start: number; end: number }[];
  let silences: { start: number; end: number }[];
  const intervals = input.activityAnalysis?.activityIntervals ?? [];
  if (intervals.length > 0) {
    segments = intervals.map(({ start, end }) => ({ start, end }));
    silences = input.activityAnalysis?.silencePeriods ?? [];
    summary.vadMethod = "activity_analysis";
  } else if (input.channelVolumeData && input.channelVolumeData.length > 0) {
    const derived = speechActivityFromRms(input.channelVolumeData, E);
    segments = derived.activityIntervals.map(({ start, end }) => ({ start, end }));
    silences = derived.silencePeriods;
    summary.vadMethod = "rms_fallback";
  } else {
    uncertainties.push({ kind: "vad_unavailable", severity: "medium", startSec: 0, endSec: E, detail: "No VAD or RMS data — timings unchanged" });
    return { words: words as W[], uncertainties, methodSummary: summary };
  }
  summary.segmentsProcessed = segments.length;

  const spoken = words.map((w, i) => (isRetimeSpokenWord(w) ? i : -1)).filter((i) => i >= 0);
  const anchored = input.anchoredWordIndices ?? new Set<number>();
  const pace = retimePace(words, anchored);

  const handOut: number[][] = segments.map(() => []);
  let next = 0;
  segments.forEach((segment, k) => {
    if (next >= spoken.length) return;
    const n = Math.max(1, Math.round(Math.max(MIN_SEGMENT_SEC, segment.end - segment.start) / Math.max(MIN_PACE_SEC, pace)));
    handOut[k] = spoken.slice(next, next + n);
    next += n;
  });
  if (next < spoken.length && handOut.length > 0) handOut[handOut.length - 1].push(...spoken.slice(next));

  const placed = new Set<number>();
  for (const [k, segment] of segments.entries()) {
    input.onProgress?.({ segmentIndex: k, totalSegments: segments.length, startSec: segment.start, endSec: segment.end });
    const indices = handOut[k];
    if (indices.length === 0) continue;
    const D = Math.max(MIN_SEGMENT_SEC, segment.end - segment.start);
    const ratio = (indices.reduce((sum, i) => sum + tokenDurationWeight(words[i].word), 0) * pace) / D;
    if (indices.every((i) => anchored.has(i))) continue;
    for (const i of indices) placed.add(i);
    const first = indices[0];
    const last = indices[indices.length - 1];
    const plausible = ratio >= min && ratio <= max;
    if (!plausible) {
      uncertainties.push({ kind: "speech_token_mismatch", severity: ratio > max ? "high" : "medium", startSec: segment.start, endSec: segment.end, wordStartIdx: first, wordEndIdx: last, detail: `token/speech ratio ${ratio.toFixed(2)}` });
    }
    let aligned = false;
    if (input.invokeAlign && input.audioPath && plausible && indices.length >= 2 && D <= MAX_ALIGN_SEGMENT_SEC) {
      summary.forcedAlignAttempts++;
      const startSec = Math.max(0, segment.start - ALIGN_PADDING_SEC);
      const endSec = Math.min(E, segment.end + ALIGN_PADDING_SEC);
      try {
        const reply = await input.invokeAlign({ audioPath: input.audioPath, startSec, endSec, words: indices.map((i) => ({ word: words[i].word })) });
        if (reply.length === indices.length) {
          indices.forEach((i, n) => {
            words[i] = { ...words[i], start: startSec + reply[n].start, end: startSec + reply[n].end, tokenOrigin: "aligned" };
          });
          summary.forcedAlignSuccess++;
          aligned = true;
        } else {
          uncertainties.push({ kind: "aligner_failed", severity: "medium", startSec: segment.start, endSec: segment.end, wordStartIdx: first, wordEndIdx: last, detail: "align word count mismatch" });
        }
      } catch (error) {
        uncertainties.push({ kind: "aligner_failed", severity: "medium", startSec: segment.start, endSec: segment.end, wordStartIdx: first, wordEndIdx: last, detail: errorText(error) });
      }
    }
    if (!aligned) {
      const timed = distributeWordTimingsInGap(indices.map((i) => words[i]), segment.start, segment.end, words[first]);
      indices.forEach((i, n) => {
        words[i] = { ...words[i], start: timed[n].start, end: timed[n].end, tokenOrigin: timed[n].tokenOrigin };
      });
      uncertainties.push({ kind: "proportional_fallback", severity: "low", startSec: segment.start, endSec: segment.end, wordStartIdx: first, wordEndIdx: last });
      summary.proportionalSegments++;
    }
  }

  for (const i of spoken) {
    const w = words[i];
    const m = (time(w.start) + time(w.end)) / 2;
    if (silences.some((p) => p.start <= m && m <= p.end)) {
      uncertainties.push({ kind: "no_speech_for_words", severity: "high", startSec: typeof w.start === "number" ? w.start : m, endSec: typeof w.end === "number" ? w.end : m, wordStartIdx: i, wordEndIdx: i, detail: "word timed in VAD silence" });
    }
  }
  // Only what this retime placed may move: a word recognition timed keeps its time, whichever
  // talker it was given.
  if (spoken.length > 0) words = clampSequentialTimings(words, spoken[0], spoken[spoken.length - 1], (i) => placed.has(i));
  return { words: words as W[], uncertainties, methodSummary: summary };
}
