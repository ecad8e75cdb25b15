// The repair of doubtful word spans: the most severe spans first, each sent to the forced aligner
// with half a second either side, and re-timed proportionally when the aligner fails or answers
// with the wrong word count.
import { dominantChannelFromVolumeBinsAtTime } from "../channels/channelLevels";
import { clampSequentialTimings, proportionalRetimeWordSpan } from "../court/realign";
import type { WordJson } from "../model/records";
import type { AlignerReply, InvokeAlign } from "./aligner";
import type { TimingContext } from "./timingContext";
import { type Severity, severityMeetsThreshold, type TimingSpan } from "./timingChecks";

export interface SpanResult {
  startIdx: number;
  endIdx: number;
  method: "forced_align" | "proportional" | "skipped";
  success: boolean;
  reason?: string;
}

const SPAN_PADDING_SEC = 0.5;
const PROPORTIONAL_PADDING_SEC = 0.05;
const SEVERITY_ORDER: Severity[] = ["high", "medium", "low"];
const COUNT_MISMATCH = "align word count mismatch — proportional fallback";
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function selectSpansForFix(spans: readonly TimingSpan[], minSeverity: Severity, maxSpans: number): TimingSpan[] {
  const eligible = spans.filter((s) => severityMeetsThreshold(s.maxSeverity, minSeverity));
  return SEVERITY_ORDER.flatMap((severity) => eligible.filter((s) => s.maxSeverity === severity)).slice(0, maxSpans);
}

/**
 * The span's own channel file when that channel is the loudest at the span's middle, else the
 * mix (else the first channel file). Each of these holds one channel, so the aligner takes the
 * file as it is: a channel cut out of the mono mix would be silence.
 */
export function pickAudioPathForSpan(ctx: TimingContext, words: readonly WordJson[], span: TimingSpan): string | undefined {
  const c = words[span.startIdx]?.channel;
  const middle = (span.startSec + span.endSec) / 2;
  const channelFile = typeof c === "number" ? ctx.channelPaths[c] : undefined;
  if (channelFile && ctx.channelVolumeData && ctx.channelVolumeData.length > 0 && ctx.totalDurationSec > 0) {
    if (dominantChannelFromVolumeBinsAtTime(ctx.channelVolumeData, middle, ctx.totalDurationSec) === c) return channelFile;
  }
  return ctx.allMixPath || ctx.channelPaths[0] || undefined;
}

export function applyProportionalFixToSpan(words: WordJson[], span: TimingSpan, durationSec: number): WordJson[] {
  const start = Math.max(0, span.startSec - PROPORTIONAL_PADDING_SEC);
  const end = Math.min(durationSec, span.endSec + PROPORTIONAL_PADDING_SEC);
  const inSpan = (k: number) => k >= span.startIdx && k <= span.endIdx;
  const timed = clampSequentialTimings(proportionalRetimeWordSpan(words, span.startIdx, span.endIdx, start, end), Math.max(0, span.startIdx - 1), span.endIdx, inSpan);
  return timed.map((w, k) => (k >= span.startIdx && k <= span.endIdx && !w.tokenOrigin ? { ...w, tokenOrigin: "llm" } : w));
}

export function mergeAlignedSpanIntoWords(words: WordJson[], i: number, j: number, reply: AlignerReply, offset: number): WordJson[] {
  if (reply.length !== j - i + 1) return words;
  const merged = words.map((w, k) => (k >= i && k <= j ? { ...w, start: offset + reply[k - i].start, end: offset + reply[k - i].end, tokenOrigin: "aligned" as const } : w));
  return clampSequentialTimings(merged, Math.max(0, i - 1), j, (k) => k >= i);
}

export interface ForcedAlignInput {
  words: WordJson[];
  spans: readonly TimingSpan[];
  ctx: TimingContext;
  minSeverity: Severity;
  maxSpans: number;
  invokeAlign?: InvokeAlign | null;
  goldenSkipForcedAlign: boolean;
}

export async function runForcedAlignOnSpans(input: ForcedAlignInput) {
  let words = input.words;
  const lastEnd = words[words.length - 1]?.end;
  const M = input.ctx.totalDurationSec > 0 ? input.ctx.totalDurationSec : words.length === 0 ? 1 : typeof lastEnd === "number" ? lastEnd : 1;
  const skipReason = input.goldenSkipForcedAlign ? "golden mode" : !input.invokeAlign ? "aligner unavailable" : undefined;
  const spanResults: SpanResult[] = [];
  let forcedAlignSpansAttempted = 0;
  let forcedAlignSpansFixed = 0;
  let proportionalSpansFixed = 0;
  for (const span of selectSpansForFix(input.spans, input.minSeverity, input.maxSpans)) {
    const ids = { startIdx: span.startIdx, endIdx: span.endIdx };
    const proportional = (reason?: string) => {
      words = applyProportionalFixToSpan(words, span, M);
      proportionalSpansFixed++;
      spanResults.push({ ...ids, method: "proportional", success: true, ...(reason ? { reason } : {}) });
    };
    if (span.maxSeverity === "low") {
      proportional();
      continue;
    }
    if (skipReason || !input.invokeAlign) {
      spanResults.push({ ...ids, method: "skipped", success: false, reason: skipReason ?? "aligner unavailable" });
      continue;
    }
    const audioPath = pickAudioPathForSpan(input.ctx, words, span);
    if (!audioPath) {
      spanResults.push({ ...ids, method: "skipped", success: false, reason: "no audio path" });
      continue;
    }
    forcedAlignSpansAttempted++;
    const startSec = Math.max(0, span.startSec - SPAN_PADDING_SEC);
    const endSec = Math.min(M, span.endSec + SPAN_PADDING_SEC);
    try {
      const reply = await input.invokeAlign({
        audioPath,
        startSec,
        endSec,
        words: words.slice(span.startIdx, span.endIdx + 1).map((w) => ({ word: w.word })),
        channelIndex: null,
      });
      if (reply.length === span.endIdx - span.startIdx + 1) {
        words = mergeAlignedSpanIntoWords(words, span.startIdx, span.endIdx, reply, startSec);
        forcedAlignSpansFixed++;
        spanResults.push({ ...ids, method: "forced_align", success: true });
      } else {
        proportional(COUNT_MISMATCH);
      }
    } catch (error) {
      proportional(errorText(error));
    }
  }
  return {
    words,
    spanResults,
    proportionalSpansFixed,
    forcedAlignSpansAttempted,
    forcedAlignSpansFixed,
    forcedAlignSkipped: skipReason !== undefined,
    ...(skipReason ? { forcedAlignReason: skipReason } : {}),
  };
}
