// Two checks of a word list's timing: the QA against the recording's speech activity and channel
// levels, whose neighbouring issues become spans for the forced aligner to repair, and a purely
// structural sanity check of labels, segments, order and gaps. Both score the share of words
// without a high-severity issue.
import type { ActivityAnalysisJson } from "../../../ui/common/activityAnalysis";
import { type ChannelVolumeEntry, dominantChannelFromVolumeBinsAtTime, type OvertalkRegion, volumeBinAt, volumeBinCount } from "../channels/channelLevels";
import type { WordJson } from "../model/records";

export type Severity = "low" | "medium" | "high";

export interface TimingIssue {
  wordStartIdx: number;
  wordEndIdx: number;
  severity: Severity;
  kind: string;
  start: number;
  end: number;
  detail: string;
}

export interface TimingSpan {
  startIdx: number;
  endIdx: number;
  startSec: number;
  endSec: number;
  maxSeverity: Severity;
  kinds: string[];
}

const RANK: Record<Severity, number> = { low: 0, medium: 1, high: 2 };
const DEFAULT_MAX_ISSUES = 200;
const MIN_WORD_SEC = 0.04;
const ORDER_TOLERANCE_SEC = 0.001;
const LARGE_GAP_SEC = 2;
const HIGHLIGHT_GAP_SEC = 0.4;
const MIX_SILENT_LEVEL = 0.03;
const CHANNEL_ACTIVE_LEVEL = 0.05;
const SEGMENT_DRIFT_SEC = 0.05;
const EQUAL_DURATION_SEC = 0.002;
const INVALID_BOUNDS = "invalid or too-short word bounds";

export const severityMeetsThreshold = (severity: Severity, minimum: Severity) => RANK[severity] >= RANK[minimum];
const higher = (a: Severity, b: Severity) => (RANK[b] > RANK[a] ? b : a);
const time = (value: unknown) => (typeof value === "number" ? value : 0);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const badBounds = (w: WordJson) => !finite(w.start) || !finite(w.end) || w.end <= w.start || w.end - w.start < MIN_WORD_SEC;
const gapDetail = (gap: number) => `gap ${gap.toFixed(2)}s`;

/** An issue list that keeps the first `max` issues and drops the rest silently. */
class IssueList {
  readonly issues: TimingIssue[] = [];
  constructor(private readonly max: number) {}
  add(wordStartIdx: number, wordEndIdx: number, severity: Severity, kind: string, start: number, end: number, detail: string) {
    if (this.issues.length < this.max) this.issues.push({ wordStartIdx, wordEndIdx, severity, kind, start, end, detail });
  }
  invalidBounds(i: number, w: WordJson) {
    this.add(i, i, "high", "inverted_bounds", finite(w.start) ? w.start : 0, finite(w.end) ? w.end : 0, INVALID_BOUNDS);
  }
}

/** Counts by severity and the score: the share of words outside every high issue, in percent with two decimals. */
function tally(issues: readonly TimingIssue[], wordCount: number) {
  const count = (s: Severity) => issues.filter((i) => i.severity === s).length;
  const highWords = new Set<number>();
  for (const issue of issues) if (issue.severity === "high") for (let k = issue.wordStartIdx; k <= issue.wordEndIdx; k++) highWords.add(k);
  const score = wordCount === 0 ? 100 : Math.round(((wordCount - highWords.size) / wordCount) * 100 * 100) / 100;
  return { issueCount: issues.length, highCount: count("high"), mediumCount: count("medium"), lowCount: count("low"), score };
}

export function mergeTimingIssuesToSpans(issues: readonly TimingIssue[], maxGapSec = 1): TimingSpan[] {
  const sorted = issues.map((issue, order) => ({ issue, order })).sort((a, b) => a.issue.wordStartIdx - b.issue.wordStartIdx || a.order - b.order);
  const spans: TimingSpan[] = [];
  let open: TimingSpan | undefined;
  for (const { issue } of sorted) {
    if (open && issue.wordStartIdx <= open.endIdx + 1 && issue.start - open.endSec <= maxGapSec) {
      open.endIdx = Math.max(open.endIdx, issue.wordEndIdx);
      open.endSec = Math.max(open.endSec, issue.end);
      open.maxSeverity = higher(open.maxSeverity, issue.severity);
      if (!open.kinds.includes(issue.kind)) open.kinds.push(issue.kind);
      continue;
    }
    open = { startIdx: issue.wordStartIdx, endIdx: issue.wordEndIdx, startSec: issue.start, endSec: issue.end, maxSeverity: issue.severity, kinds: [issue.kind] };
    spans.push(open);
  }
  return spans;
}

/** Indices of words in runs of at least `minRun` consecutive words of one duration (within 2 ms). */
export function detectInterpolatedRuns(words: readonly WordJson[], minRun = 4): number[] {
  const found = new Set<number>();
  let runStart = 0;
  let previous: number | undefined;
  words.forEach((w, k) => {
    const d = time(w.end) - time(w.start);
    if (previous !== undefined && Math.abs(d - previous) <= EQUAL_DURATION_SEC && k - runStart >= minRun - 1) {
      for (let x = runStart; x <= k; x++) found.add(x);
    } else if (previous === undefined || Math.abs(d - previous) > EQUAL_DURATION_SEC) {
      runStart = k;
    }
    previous = d;
  });
  return [...found];
}

export interface WordTimingQaInput {
  words: readonly WordJson[];
  channelVolumeData?: readonly ChannelVolumeEntry[];
  activityAnalysis?: ActivityAnalysisJson;
  overtalkRegions?: readonly OvertalkRegion[];
  totalDurationSec?: number;
  maxIssues?: number;
}

export function runWordTimingQa(input: WordTimingQaInput) {
  const { words, activityAnalysis } = input;
  const volume = input.channelVolumeData && input.channelVolumeData.length > 0 ? input.channelVolumeData : undefined;
  const regions = input.overtalkRegions ?? [];
  const list = new IssueList(input.maxIssues ?? DEFAULT_MAX_ISSUES);
  const duration = (input.totalDurationSec ?? 0) > 0 ? (input.totalDurationSec as number) : words.length === 0 ? 1 : time(words[words.length - 1].end) || 1;
  const bins = volume ? volumeBinCount(volume) : 1;
  const levelAt = (entry: ChannelVolumeEntry | undefined, t: number) => (entry ? (entry.rms[volumeBinAt(t, duration, bins)] ?? 0) : 0);
  const mixLevel = (t: number) => (!volume || duration <= 0 ? 0 : Math.max(0, ...volume.map((entry) => levelAt(entry, t))));
  const silences = activityAnalysis?.silencePeriods ?? [];
  const intervals = activityAnalysis?.activityIntervals ?? [];
  const inSilence = (a: number, b: number) => silences.some((p) => p.start <= (a + b) / 2 && (a + b) / 2 <= p.end);
  const overlapsActivity = (a: number, b: number) => intervals.length === 0 || intervals.some((i) => i.end > a && i.start < b);

  words.forEach((w, i) => {
    if (badBounds(w)) {
      list.invalidBounds(i, w);
      return;
    }
    const s = w.start;
    const e = w.end;
    const m = (s + e) / 2;
    if (i > 0) {
      const previous = words[i - 1];
      const q = time(previous.end);
      if (s < q - ORDER_TOLERANCE_SEC) {
        list.add(i - 1, i, "medium", "non_monotonic", time(previous.start), e, "overlapping word timings");
      } else if (s - q > LARGE_GAP_SEC) {
        const excused = inSilence(q, s) || (activityAnalysis !== undefined && !overlapsActivity(q, s));
        if (!excused) list.add(i - 1, i, "medium", "gap_too_large", q, s, gapDetail(s - q));
      }
    }
    if (w.tokenOrigin === "llm") list.add(i, i, "low", "post_llm_drift", s, e, "tokenOrigin=llm");
    const mix = mixLevel(m);
    if (volume) {
      if (activityAnalysis && mix < MIX_SILENT_LEVEL && (inSilence(s, e) || !overlapsActivity(s, e))) {
        list.add(i, i, "high", "in_silence", s, e, `mixRms=${mix.toFixed(4)}`);
      }
    } else if (activityAnalysis && inSilence(s, e)) {
      list.add(i, i, "high", "no_speech_for_words", s, e, "word in VAD silence period");
    }
    if (volume && typeof w.channel === "number") {
      const c = w.channel;
      const dominant = dominantChannelFromVolumeBinsAtTime(volume, m, duration);
      if (levelAt(volume.find((entry) => entry.ch === c), m) < CHANNEL_ACTIVE_LEVEL && dominant !== undefined && dominant !== c && mix >= MIX_SILENT_LEVEL) {
        list.add(i, i, "high", "channel_inactive", s, e, `assigned ch${c + 1} inactive; dominant ch${dominant + 1}`);
      }
      const region = regions.find((r) => r.start <= m && m <= r.end && r.channels.length >= 2);
      if (region && !region.channels.includes(c)) {
        list.add(i, i, "medium", "overtalk_mismatch", s, e, `overtalk channels [${region.channels.map((ch) => ch + 1).join(",")}]`);
      }
    }
  });

  const { issues } = list;
  const spans = mergeTimingIssuesToSpans(issues, 1);
  const { score, ...counts } = tally(issues, words.length);
  return { issues, spans, ...counts, spanCount: spans.length, timingQaScore: score };
}

interface Segment {
  first: number;
  last: number;
  start: number;
  end: number;
  text: string;
}

function segmentsOf(words: readonly WordJson[]): Segment[] {
  const segments: Segment[] = [];
  words.forEach((w, i) => {
    const open = segments[segments.length - 1];
    if (open && words[open.last].speaker === w.speaker) {
      open.last = i;
      if (typeof w.end === "number") open.end = w.end;
      open.text += ` ${w.word ?? ""}`;
    } else {
      segments.push({ first: i, last: i, start: time(w.start), end: time(w.end), text: w.word ?? "" });
    }
  });
  return segments;
}

// trim() leaves U+200B: a segment of break tokens is not blank.
const blank = (text: string) => text.trim() === "";

// People speak about two to three words a second; a recognition answer under a tenth of that over
// half a minute or more of detected speech lost most of what was said (an empty or cut-off reply).
const MIN_SPEECH_FOR_SHORTFALL_SEC = 30;
const MIN_WORDS_PER_SPEECH_SEC = 0.25;
/** The kind of the sanity check's issue for a recognition answer far short of the detected speech. */
export const RECOGNITION_FAR_SHORT = "recognition_far_short";

/** The high issue for a word list far shorter than the speech the scan found, or null. */
function recognitionShortfall(wordCount: number, speechSegments: readonly { start: number; end: number }[]): TimingIssue | null {
  const speechSec = speechSegments.reduce((sum, s) => sum + Math.max(0, s.end - s.start), 0);
  if (speechSec < MIN_SPEECH_FOR_SHORTFALL_SEC || wordCount >= speechSec * MIN_WORDS_PER_SPEECH_SEC) return null;
  const detail = `${wordCount} word${wordCount === 1 ? "" : "s"} recognised for ${Math.round(speechSec)} s of detected speech: the recognition answer may be incomplete`;
  return { wordStartIdx: 0, wordEndIdx: Math.max(0, wordCount - 1), severity: "high", kind: RECOGNITION_FAR_SHORT, start: speechSegments[0]?.start ?? 0, end: speechSegments[speechSegments.length - 1]?.end ?? 0, detail };
}

/** The list's structure, and with `speechSegments` (the activity scan's) whether the words cover the speech at all. */
export function runZevuzoreduZanityCheck(input: { words: readonly WordJson[]; maxIssues?: number; speechSegments?: readonly { start: number; end: number }[] }) {
  const { words } = input;
  const list = new IssueList(input.maxIssues ?? DEFAULT_MAX_ISSUES);
  const shortfall = recognitionShortfall(words.length, input.speechSegments ?? []);
  if (shortfall) list.issues.push(shortfall);
  if (words.length === 0) {
    const { score, ...counts } = tally(list.issues, 0);
    return { issues: list.issues, ...counts, sanityScore: score, segmentCount: 0, emptySegmentCount: 0 };
  }
  words.forEach((w, i) => {
    if (typeof w.speaker !== "string" || w.speaker.trim() === "") list.add(i, i, "medium", "missing_speaker", time(w.start), time(w.end), "word has no speaker label");
  });
  const segments = segmentsOf(words);
  let emptySegmentCount = 0;
  for (const segment of segments) {
    if (blank(segment.text)) {
      emptySegmentCount++;
      list.add(segment.first, segment.last, "high", "empty_speaker_segment", segment.start, segment.end, "speaker segment has no spoken text");
      continue;
    }
    const startDrift = Math.abs(segment.start - time(words[segment.first].start));
    const endDrift = Math.abs(segment.end - time(words[segment.last].end));
    if (startDrift > SEGMENT_DRIFT_SEC || endDrift > SEGMENT_DRIFT_SEC) {
      list.add(segment.first, segment.last, "medium", "segment_bounds_mismatch", segment.start, segment.end, `segment bounds drift start=${startDrift.toFixed(3)}s end=${endDrift.toFixed(3)}s`);
    }
  }
  words.forEach((w, i) => {
    if (badBounds(w)) {
      list.invalidBounds(i, w);
      return;
    }
    if (i === 0) return;
    const p = time(words[i - 1].start);
    const q = time(words[i - 1].end);
    const s = w.start;
    if (s < p - ORDER_TOLERANCE_SEC) list.add(i - 1, i, "high", "time_order_mismatch", p, s, "word start time precedes previous word");
    if (s < q - ORDER_TOLERANCE_SEC) list.add(i - 1, i, "medium", "non_monotonic", p, w.end, "overlapping word timings");
    else if (s - q > LARGE_GAP_SEC) list.add(i - 1, i, "high", "adjacent_gap_large", q, s, gapDetail(s - q));
    else if (s - q > HIGHLIGHT_GAP_SEC) list.add(i - 1, i, "medium", "highlight_gap", q, s, gapDetail(s - q));
  });
  for (const k of detectInterpolatedRuns(words)) {
    list.add(k, k, "low", "interpolated_timing_run", time(words[k].start), time(words[k].end), "equal-width token run (possible interpolation)");
  }
  const { issues } = list;
  const { score, ...counts } = tally(issues, words.length);
  return { issues, ...counts, sanityScore: score, segmentCount: segments.length, emptySegmentCount };
}
