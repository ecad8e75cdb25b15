// The demonstration transcript shown where the page runs without the core: five seconds of
// sample audio, six words over four channels and synthetic waveforms.
import { BROWSER_SAMPLE_ID } from "../common/browserSampleId";
import type { Transcript, WaveformPeaksDto } from "../client";
import type { WordJson } from "../../pipeline/ts";

const BROWSER_SAMPLE_AUDIO = "proofreader-sample.mp3";
const BROWSER_SAMPLE_DURATION_SEC = 5;
const BROWSER_SAMPLE_BINS = 1500;
const BROWSER_SAMPLE_CHANNEL_LABELS = ["Alice", "Bob", "Casey", "Dana"];
const CHANNELS = 4;

export function browserSampleAudioUrl(): string {
  const origin = globalThis.location?.origin;
  return origin && origin !== "null" ? new URL(BROWSER_SAMPLE_AUDIO, `${origin}/`).href : `/${BROWSER_SAMPLE_AUDIO}`;
}

export function channelLabel(index: number): string {
  return BROWSER_SAMPLE_CHANNEL_LABELS[index] ?? `Track ${index + 1}`;
}

export function browserSampleChannelPeaks(channel: number): WaveformPeaksDto {
  const max: number[] = [];
  const min: number[] = [];
  for (let r = 0; r < BROWSER_SAMPLE_BINS; r++) {
    const x = (r / (BROWSER_SAMPLE_BINS - 1)) * BROWSER_SAMPLE_DURATION_SEC;
    const v = Math.sin(2.4 * x + 1.7 * channel) * 0.35 + Math.sin(9 * x + 3.4 * channel) * 0.22 + (channel + 1) * 0.04;
    const level = Math.min(1, Math.max(0.02, Math.abs(v) + 0.06));
    max.push(level);
    min.push(-level);
  }
  return { bins: BROWSER_SAMPLE_BINS, duration: BROWSER_SAMPLE_DURATION_SEC, min, max };
}

export function browserSampleMixPeaks(): WaveformPeaksDto {
  const min = new Array<number>(BROWSER_SAMPLE_BINS).fill(0);
  const max = new Array<number>(BROWSER_SAMPLE_BINS).fill(0);
  for (let c = 0; c < CHANNELS; c++) {
    const peaks = browserSampleChannelPeaks(c);
    for (let r = 0; r < BROWSER_SAMPLE_BINS; r++) {
      min[r] = Math.min(min[r], peaks.min[r]);
      max[r] = Math.max(max[r], peaks.max[r]);
    }
  }
  return { bins: BROWSER_SAMPLE_BINS, duration: BROWSER_SAMPLE_DURATION_SEC, min, max };
}

const SAMPLE_WORDS: [word: string, start: number, end: number, channel: number][] = [
  ["Browser", 0.1, 0.55, 0],
  ["sample", 0.6, 1.05, 0],
  ["four", 1.2, 1.5, 1],
  ["channels", 1.55, 2.1, 1],
  ["waveforms", 2.2, 2.85, 2],
  ["overlay", 2.9, 3.5, 3],
];

function browserSampleWords(): WordJson[] {
  return SAMPLE_WORDS.map(([word, start, end, channel]) => ({
    word,
    start,
    end,
    channel,
    speaker: null,
    confidence: 1,
    punctuation: null,
    isFiller: false,
    isCorrected: false,
  }));
}

export function browserSampleTranscript(): Transcript {
  const url = browserSampleAudioUrl();
  const now = new Date().toISOString();
  const words = browserSampleWords();
  const channelPeaks: Record<string, WaveformPeaksDto> = {};
  for (let c = 0; c < CHANNELS; c++) channelPeaks[String(c)] = browserSampleChannelPeaks(c);
  return {
    id: BROWSER_SAMPLE_ID,
    filename: BROWSER_SAMPLE_AUDIO,
    status: "COMPLETED",
    createdAt: now,
    completedAt: now,
    duration: BROWSER_SAMPLE_DURATION_SEC,
    fullText: words.map((w) => w.word).join(" "),
    renderedText: words.map((w) => w.word).join(" "),
    rawJson: JSON.stringify(words),
    initialWordCount: words.length,
    finalWordCount: words.length,
    fileUrl: url,
    sourceFilePath: url,
    channelFiles: JSON.stringify({ allMixPath: url, channelPaths: Array.from({ length: CHANNELS }, () => url) }),
    channelConfig: JSON.stringify(
      Array.from({ length: CHANNELS }, (_, index) => ({ index, label: channelLabel(index), path: url, enabled: true, volume: 1 })),
    ),
    channelPeaksJson: JSON.stringify(channelPeaks),
  };
}
