// After the opening anchors are confirmed, imported sentences (up to 30 s) are timed again by the
// forced aligner, each clipped to the speech segment that holds it, two alignments at a time.
import type { AlignWordSpanRequest, AlignerReply } from "../../../pipeline/ts";
import { invokeAlignWordSpan, probeAlignerAvailable } from "../../alignment/recipeServices";
import { type EditorWord, isFiniteNumber } from "../document/words";

const MAX_SPAN_SEC = 30;
const MIN_CLIPPED_SEC = 0.05;
const PAD_SEC = 0.05;
const PARALLEL = 2;
const SENTENCE_END = /[.!?…"']$/;

interface Span {
  from: number;
  to: number;
  start: number;
  end: number;
}

export interface RefineServices {
  alignerAvailable: () => Promise<boolean>;
  align: (request: AlignWordSpanRequest) => Promise<AlignerReply>;
}

const ALIGNER: RefineServices = { alignerAvailable: probeAlignerAvailable, align: invokeAlignWordSpan };

/** Sentences by their last word's punctuation or a change of speaker, kept when they last more than 0 and at most 30 s. */
function sentenceSpans(words: readonly EditorWord[]): Span[] {
  const spans: Span[] = [];
  let from = 0;
  words.forEach((w, i) => {
    const next = words[i + 1];
    const ends = !next || SENTENCE_END.test(w.word.trim()) || (!!w.speaker && !!next.speaker && w.speaker !== next.speaker);
    if (!ends) return;
    const spoken = words.slice(from, i + 1).filter((x) => x.word.trim() !== "");
    const start = isFiniteNumber(spoken[0]?.start) ? spoken[0].start : 0;
    const lastEnd = spoken.at(-1)?.end;
    const end = isFiniteNumber(lastEnd) ? lastEnd : start + 0.5;
    if (end - start > 0 && end - start <= MAX_SPAN_SEC) spans.push({ from, to: i, start, end });
    from = i + 1;
  });
  return spans;
}

/** The span cut to the speech segment holding its midpoint; none when no segment holds it or little is left. */
function clipToSpeech(span: Span, segments: readonly { start: number; end: number }[]): Span | null {
  if (segments.length === 0) return span;
  const middle = (span.start + span.end) / 2;
  const segment = segments.find((s) => s.start <= middle && middle <= s.end);
  if (!segment) return null;
  const start = Math.max(span.start, segment.start);
  const end = Math.min(span.end, segment.end);
  return end - start < MIN_CLIPPED_SEC ? null : { ...span, start, end };
}

/** Runs `task` over the items, at most `limit` at once, in order of a shared cursor. */
async function eachAtMost<T>(items: readonly T[], limit: number, task: (item: T, index: number) => Promise<void>): Promise<void> {
  let cursor = 0;
  const worker = async () => {
    while (cursor < items.length) {
      const index = cursor++;
      await task(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

export async function refineImportedTimingsBySentence<W extends EditorWord>(
  audioPath: string,
  words: readonly W[],
  options: { speechSegments?: readonly { start: number; end: number }[] } = {},
  services: RefineServices = ALIGNER,
): Promise<{ words: W[]; refinedCount: number }> {
  if (words.length === 0 || !(await services.alignerAvailable())) return { words: [...words], refinedCount: 0 };
  const segments = options.speechSegments ?? [];
  const spans = sentenceSpans(words)
    .filter((s) => words.slice(s.from, s.to + 1).some((w) => w.tokenOrigin === "imported" || w.tokenOrigin === undefined))
    .flatMap((s) => clipToSpeech(s, segments) ?? []);
  const timed: (AlignerReply | null)[] = spans.map(() => null);
  await eachAtMost(spans, PARALLEL, async (span, k) => {
    const base = Math.max(0, span.start - PAD_SEC);
    const spanWords = words.slice(span.from, span.to + 1);
    try {
      const reply = await services.align({ audioPath, startSec: base, endSec: span.end + PAD_SEC, words: spanWords.map((w) => ({ word: w.word })) });
      // a reply of another length, or with times that are no numbers, leaves the sentence as it was
      if (Array.isArray(reply) && reply.length === spanWords.length && reply.every((r) => isFiniteNumber(r.start) && isFiniteNumber(r.end))) timed[k] = reply;
    } catch {
      timed[k] = null;
    }
  });
  const out = [...words];
  let refinedCount = 0;
  spans.forEach((span, k) => {
    const reply = timed[k];
    if (!reply) return;
    const base = Math.max(0, span.start - PAD_SEC);
    reply.forEach((r, j) => {
      out[span.from + j] = { ...out[span.from + j], start: base + r.start, end: base + r.end, tokenOrigin: "aligned" };
    });
    refinedCount += 1;
  });
  return { words: out, refinedCount };
}
