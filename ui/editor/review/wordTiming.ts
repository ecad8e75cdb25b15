// What the word timing card says about a word: its timing flags, who assigned its speaker and who
// set its timings, the rows for the playhead word and the last clicked word, and the tooltip's
// diagnosis of the playhead word's timing.
import { dominantChannelFromVolumeBinsAtTime, type ChannelVolumeEntry } from "../../../pipeline/ts";
import { cleanSpeaker, isPlaceholderSpeaker } from "../document/speakerLabels";
import { isFiniteNumber, type EditorWord } from "../document/words";
import type { PipelineDiagnostics } from "./stepReaders";
import { keyHint } from "../../common/appleKeys";

type TimedWord = Pick<EditorWord, "word" | "start" | "end" | "speaker" | "channel" | "confidence" | "tokenOrigin">;

const OVERLAP_SEC = -0.02;
const LONG_SILENCE_SEC = 0.35;

const FLAG_TEXTS = {
  bad_span: "invalid start/end",
  short: "very short duration",
  long: "very long duration",
  overlap: "overlap with previous word (timings)",
  low_conf: "low ASR confidence",
} as const;
export type TimingFlag = keyof typeof FLAG_TEXTS;

export function timingFlags(word: TimedWord, previous?: Pick<TimedWord, "end">): TimingFlag[] {
  const flags: TimingFlag[] = [];
  const finite = isFiniteNumber(word.start) && isFiniteNumber(word.end);
  const duration = word.end - word.start;
  if (!finite || duration <= 0) flags.push("bad_span");
  else if (duration < 0.04) flags.push("short");
  else if (duration > 2.5) flags.push("long");
  if (previous && isFiniteNumber(word.start) && isFiniteNumber(previous.end) && word.start - previous.end < OVERLAP_SEC) flags.push("overlap");
  if (isFiniteNumber(word.confidence) && word.confidence < 0.4) flags.push("low_conf");
  return flags;
}

export function timingFlagsText(flags: readonly TimingFlag[]): string {
  return flags.length ? flags.map((f) => FLAG_TEXTS[f]).join("; ") : "none";
}

/** Channel index → label; a sparse list of labels serves too. */
type ChannelLabels = Readonly<Record<number, string | undefined>>;

const channelLabelOf = (labels: ChannelLabels | undefined, channel: number | undefined) =>
  labels && typeof channel === "number" ? (labels[channel] ?? "").trim() : "";

export function speakerSourceLabel(storedSpeaker: string | undefined, channelLabel: string): string {
  const clean = cleanSpeaker(storedSpeaker);
  const s = clean || "SPEAKER";
  if (/^speaker_/i.test(s)) return "WhisperX diarization";
  if (/^channel_\d+$/i.test(s)) return "Channel volume (RMS)";
  if (isPlaceholderSpeaker(clean)) return "Unknown";
  return channelLabel !== "" && channelLabel === s ? "Channel label" : "Manual / edited";
}

const TIMING_SOURCES: Record<string, string> = { whisperx: "WhisperX", llm: "LLM", aligned: "Aligned", imported: "Imported", user: "You" };

export function timingSourceLabel(tokenOrigin: string | null | undefined): string {
  return (tokenOrigin && TIMING_SOURCES[tokenOrigin]) || "Unknown";
}

export interface ProvenanceOptions {
  channelLabels?: ChannelLabels;
  pipelineDiagnostics?: PipelineDiagnostics;
  channelVolumeSeries?: readonly ChannelVolumeEntry[];
  volumeHintDurationSec?: number;
}

const STRATEGY_TEXT: Record<string, string> = {
  single_active_channel: "single active channel",
  diarization_preserved: "diarization preserved",
};
const counted = (n: number, unit: string) => `${n} ${unit}${n === 1 ? "" : "s"}`;

function speakerSourceDetail(word: TimedWord, sourceLabel: string, options: ProvenanceOptions): string {
  const d = options.pipelineDiagnostics;
  const parts: string[] = [];
  if (d?.assignmentStrategy) parts.push(`TRM strategy: ${STRATEGY_TEXT[d.assignmentStrategy] ?? d.assignmentStrategy}`);
  if (d?.activeChannelCount !== undefined) parts.push(counted(d.activeChannelCount, "active channel"));
  if (d?.distinctDiarizationSpeakers !== undefined) parts.push(counted(d.distinctDiarizationSpeakers, "WhisperX diarization speaker"));
  const series = options.channelVolumeSeries;
  const duration = options.volumeHintDurationSec ?? 0;
  if (sourceLabel === "Channel volume (RMS)" && series?.length && duration > 0 && isFiniteNumber(word.start) && isFiniteNumber(word.end)) {
    const mid = (word.start + word.end) / 2;
    const dominant = dominantChannelFromVolumeBinsAtTime(series, mid, duration);
    if (dominant !== undefined) {
      parts.push(`dominant Ch ${dominant + 1} at ${mid.toFixed(3)}s`);
      if (typeof word.channel === "number" && word.channel !== dominant) parts.push(`word.channel is Ch ${word.channel + 1} (RMS mismatch at midpoint)`);
    }
  }
  if (word.tokenOrigin === "llm") parts.push("word text/timings may have been LLM-reformatted; speaker inherited from source span");
  return parts.length ? parts.join(" · ") : sourceLabel;
}

export interface WordTimingRow {
  word: string;
  startSec: number;
  endSec: number;
  displaySpeaker: string;
  storedSpeaker?: string;
  channelLine: string;
  speakerSourceLabel: string;
  speakerSourceDetail: string;
  timingSource: string;
}

export function wordTimingRow(word: TimedWord, options: ProvenanceOptions, timingSource = timingSourceLabel(word.tokenOrigin)): WordTimingRow {
  const stored = cleanSpeaker(word.speaker);
  const label = channelLabelOf(options.channelLabels, word.channel);
  const relabel = label !== "" && isPlaceholderSpeaker(word.speaker);
  const displaySpeaker = relabel ? label : stored || "—";
  const sourceLabel = speakerSourceLabel(word.speaker, label);
  const row: WordTimingRow = {
    word: word.word.trim() || "—",
    startSec: word.start,
    endSec: word.end,
    displaySpeaker,
    channelLine: typeof word.channel === "number" ? `Ch ${word.channel + 1}${label ? ` · ${label}` : ""}` : "—",
    speakerSourceLabel: sourceLabel,
    speakerSourceDetail: speakerSourceDetail(word, sourceLabel, options),
    timingSource,
  };
  if (stored && stored !== displaySpeaker) row.storedSpeaker = stored;
  return row;
}

/** The first word with start ≤ t < end, both finite; -1 when the playhead is in a gap. */
function activeWordIndex(words: readonly TimedWord[], t: number): number {
  return words.findIndex((w) => isFiniteNumber(w.start) && isFiniteNumber(w.end) && w.start <= t && t < w.end);
}

/** The row of a click: provenance from the listed word with the same text and times, the click's own text and times. */
function clickRow(words: readonly TimedWord[], click: { word: string; start: number; end: number }, options: ProvenanceOptions): WordTimingRow {
  const match = words.find((w) => w.word === click.word && w.start === click.start && w.end === click.end);
  const base = match ?? { word: click.word, start: click.start, end: click.end };
  return { ...wordTimingRow(base, options, match ? timingSourceLabel(match.tokenOrigin) : "Unknown"), word: click.word.trim() || "—", startSec: click.start, endSec: click.end };
}

const TOOLTIP_TAIL = " · Strict interval (matches red dot). Transcript highlight uses grace+sticky.";

function wordTimingTooltip(words: readonly TimedWord[], index: number): string {
  const word = words[index];
  const previous = index > 0 ? words[index - 1] : undefined;
  const duration = word.end - word.start;
  let gapLine = "Gap after previous word: (first in this segment)";
  if (previous) {
    const gap = word.start - previous.end;
    const g = gap.toFixed(3);
    if (gap < OVERLAP_SEC) gapLine = `Gap after previous: ${g}s (overlap — boundaries may be WhisperX noise)`;
    else if (gap > LONG_SILENCE_SEC) gapLine = `Gap after previous: ${g}s (long silence between ASR tokens)`;
    else gapLine = `Gap after previous: ${g}s`;
  }
  const lines = [
    `Word: ${word.word.trim() || "(token)"}`,
    `Duration: ${Number.isFinite(duration) ? `${duration.toFixed(3)}s` : "?"}`,
    gapLine,
    isFiniteNumber(word.confidence)
      ? `ASR confidence: ${Math.round(word.confidence * 100)}% (from JSON; low values often co-occur with shaky timings)`
      : "ASR confidence: not present in JSON",
    `Flags: ${timingFlagsText(timingFlags(word, previous))}`,
    `If audio and highlight match sometimes but not always, compare these timings to the playhead chip (${keyHint("⌘T")}). Lag that is not explained by overlap/low-confidence is often buffering, chunk boundaries, or the listen-trail delay — not the text token itself.`,
  ];
  return lines.join("\n") + TOOLTIP_TAIL;
}

export const sameRow = (a: WordTimingRow, b: WordTimingRow) => a.word === b.word && a.startSec === b.startSec && a.endSec === b.endSec;

export interface WordTimingCardInput {
  playheadSec: number;
  activeRow: WordTimingRow | null;
  clickRow: WordTimingRow | null;
  tooltip: string | null;
  prevWordStart: number | null;
  nextWordStart: number | null;
  activeWordQaIssues: readonly { severity?: string; kind?: string }[];
}

/** Everything the card shows at playhead t: the rows, the tooltip and the neighbours to step to. */
export function wordTimingCardInput(
  words: readonly TimedWord[],
  t: number,
  lastClick: { word: string; start: number; end: number } | null,
  options: ProvenanceOptions,
  qaIssuesByWordIndex: ReadonlyMap<number, readonly { severity?: string; kind?: string }[]> = new Map(),
): WordTimingCardInput {
  const index = activeWordIndex(words, t);
  const active = index >= 0 ? words[index] : undefined;
  const from = active ? active.start : t;
  let prev: number | null = null;
  let next: number | null = null;
  for (const w of words) {
    if (!isFiniteNumber(w.start)) continue;
    if (w.start < from && (prev === null || w.start > prev)) prev = w.start;
    if (w.start > from && (next === null || w.start < next)) next = w.start;
  }
  return {
    playheadSec: t,
    activeRow: active ? wordTimingRow(active, options) : null,
    clickRow: lastClick ? clickRow(words, lastClick, options) : null,
    tooltip: active ? wordTimingTooltip(words, index) : null,
    prevWordStart: prev,
    nextWordStart: next,
    activeWordQaIssues: index >= 0 ? (qaIssuesByWordIndex.get(index) ?? []) : [],
  };
}

const SEVERITY_LABEL: Record<string, string> = { high: "High", medium: "Medium", low: "Low" };

/** The card's "Timing QA" line for the playhead word's issues; null when there is nothing to say. */
export function timingQaLine(issues: readonly { severity?: string; kind?: string }[], score: number | undefined): { score: string; issue?: string } | null {
  if (issues.length === 0 && score === undefined) return null;
  const line: { score: string; issue?: string } = { score: score === undefined ? "—" : `${score.toFixed(1)}% ok` };
  if (issues.length) {
    const kinds = [...new Set(issues.map((i) => i.kind).filter((k): k is string => !!k))];
    line.issue = `${SEVERITY_LABEL[issues[0].severity ?? ""] ?? issues[0].severity ?? ""}: ${kinds.join(", ")}`;
  }
  return line;
}
