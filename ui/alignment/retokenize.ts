// Word-level edits in the editor: an edited run of words re-split into new tokens (tracing each
// token to the word it came from, so confirmations survive), typed lines turned into timed words,
// and ranges of words.
import { isTokenOrigin, type TokenOrigin } from "../../pipeline/ts";
import { splitTextTokens } from "./textParse";
import { distributeTokenTimings } from "./timing";
import type { AlignedWord, PeaksLike, TimeSpan } from "./types";

const CONFIRMATION_FIELDS = ["confirmed", "confirmedAt", "confirmedAs", "verified"] as const;
const MIN_SPAN_SEC = 0.05;
const MISSING_END_SEC = 0.35;
const LOOKAHEAD = 5;

type EditableWord = Partial<AlignedWord> & { [field: string]: unknown };

interface TracedToken {
  origin?: TokenOrigin | null;
  priorIndex?: number;
}

const clean = (text: unknown) => String(text ?? "").replace(/\u200B/g, "").trim();

/** The origin every old word carrying a known origin shares; none when they differ or none has one. */
function commonOrigin(words: readonly EditableWord[]): TokenOrigin | undefined {
  const origins = new Set(words.map((w) => w.tokenOrigin).filter(isTokenOrigin));
  return origins.size === 1 ? [...origins][0] : undefined;
}

function mapTokensToPriorWords(old: readonly EditableWord[], tokens: readonly string[]): TracedToken[] {
  if (tokens.length === 0) return [];
  if (old.length === 0) return tokens.map(() => ({ origin: "user" }));
  const oldTexts = old.map((w) => clean(w.word));
  const newTexts = tokens.map(clean);
  if (newTexts.length === oldTexts.length) {
    return newTexts.map((t, i) => (t === oldTexts[i] ? { origin: old[i].tokenOrigin, priorIndex: i } : { origin: "user" }));
  }
  if (newTexts.length === 1 && newTexts[0] === oldTexts.join(" ")) return [{ origin: commonOrigin(old), priorIndex: 0 }];
  if (oldTexts.length === 1 && (oldTexts[0] === newTexts.join("") || oldTexts[0] === newTexts.join(" "))) {
    const origin = isTokenOrigin(old[0].tokenOrigin) ? old[0].tokenOrigin : undefined;
    return newTexts.map((_, i) => (i === 0 ? { origin, priorIndex: 0 } : { origin }));
  }
  if (newTexts.join(" ") === oldTexts.join(" ")) return newTexts.map(() => ({ origin: commonOrigin(old) }));
  const traced: TracedToken[] = [];
  let o = 0;
  newTexts.forEach((text, t) => {
    if (o < oldTexts.length && text === oldTexts[o]) {
      traced.push({ origin: old[o].tokenOrigin, priorIndex: o });
      o += 1;
      return;
    }
    const ahead = oldTexts.slice(o + 1, o + 1 + LOOKAHEAD).indexOf(text);
    if (ahead >= 0) {
      o += 1 + ahead;
      traced.push({ origin: old[o].tokenOrigin, priorIndex: o });
      o += 1;
      return;
    }
    traced.push({ origin: "user" });
    // an inserted token leaves the current old word for a later token; a replacement uses it up
    const inserted = o < oldTexts.length && newTexts.slice(t + 1, t + 1 + LOOKAHEAD).includes(oldTexts[o]);
    if (!inserted) o += 1;
  });
  return traced;
}

const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);

/** Spans for the tokens that share `start` to `end` by their lengths, each at least 0.05 s. */
export function spansByLength(tokens: readonly string[], start: number, end: number): TimeSpan[] {
  const span = Math.max(MIN_SPAN_SEC, end - start);
  const spanEnd = start + span;
  if (tokens.length === 1) return [{ start, end: spanEnd }];
  const chars = tokens.map((t) => t.length);
  const total = chars.reduce((a, b) => a + b, 0);
  if (total === 0) return tokens.map((_, i) => ({ start: start + (i * span) / tokens.length, end: start + ((i + 1) * span) / tokens.length }));
  let cursor = start;
  return tokens.map((_, i) => {
    const from = cursor;
    cursor = i === tokens.length - 1 ? spanEnd : from + Math.max(MIN_SPAN_SEC, (span * chars[i]) / total);
    return { start: from, end: cursor };
  });
}

export function retokenizeWords(old: readonly EditableWord[], tokens: readonly string[]): AlignedWord[] {
  const traced = mapTokensToPriorWords(old, tokens);
  const first = old[0] ?? {};
  const last = old[old.length - 1] ?? {};
  const start = finite(first.start) ? first.start : 0;
  const end = finite(last.end) ? last.end : start + MISSING_END_SEC;
  const spans = spansByLength(tokens, start, end);
  const base: EditableWord = { ...first };
  delete base.tokenOrigin;
  for (const field of CONFIRMATION_FIELDS) delete base[field];
  return tokens.map((token, i) => {
    const word: EditableWord = { ...base, speaker: first.speaker, confidence: first.confidence, channel: first.channel, word: token, ...spans[i] };
    for (const key of ["speaker", "confidence", "channel"] as const) if (word[key] === undefined) delete word[key];
    const { origin, priorIndex } = traced[i];
    if (origin !== undefined) word.tokenOrigin = origin;
    if (priorIndex !== undefined && origin !== "user") {
      const prior = old[priorIndex];
      for (const field of CONFIRMATION_FIELDS) if (prior[field] !== undefined) Object.assign(word, { [field]: prior[field] });
    }
    return word as AlignedWord;
  });
}

/**
 * The words of an edit of `old` into `tokens` that keeps what the edit did not touch: a token traced
 * to an old word of the same text is that word, times, origin and all. Each run of other tokens
 * is timed over the old words it replaces, or over the gap where it was inserted (at least 0.05 s;
 * `bounds` where the run has no neighbour on a side), and is the user's as in `retokenizeWords`.
 */
export function retokenizeKeepingTimes(
  old: readonly EditableWord[],
  tokens: readonly string[],
  bounds: TimeSpan,
  timeRun: (tokens: readonly string[], start: number, end: number) => TimeSpan[] = spansByLength,
): AlignedWord[] {
  const traced = mapTokensToPriorWords(old, tokens);
  const fresh = retokenizeWords(old, tokens);
  const keptAt = (i: number): number | undefined => {
    const p = traced[i]?.priorIndex;
    return p !== undefined && clean(old[p].word) === clean(tokens[i]) ? p : undefined;
  };
  const out: AlignedWord[] = [];
  let previousKept = -1;
  for (let i = 0; i < tokens.length; ) {
    const kept = keptAt(i);
    if (kept !== undefined) {
      out.push({ ...old[kept] } as AlignedWord);
      previousKept = kept;
      i += 1;
      continue;
    }
    let j = i;
    while (j < tokens.length && keptAt(j) === undefined) j += 1;
    const nextKept = j < tokens.length ? (keptAt(j) as number) : old.length;
    const replaced = old.slice(previousKept + 1, nextKept);
    const span = replacedSpan(replaced) ?? {
      start: finite(old[previousKept]?.end) ? (old[previousKept].end as number) : bounds.start,
      end: finite(old[nextKept]?.start) ? (old[nextKept].start as number) : bounds.end,
    };
    const times = timeRun(tokens.slice(i, j), span.start, Math.max(span.end, span.start + MIN_SPAN_SEC));
    for (let k = i; k < j; k += 1) out.push({ ...fresh[k], start: times[k - i].start, end: times[k - i].end });
    i = j;
  }
  return out;
}

/** From the first replaced word's start to the last one's end, when both are known. */
function replacedSpan(words: readonly EditableWord[]): TimeSpan | undefined {
  const start = words[0]?.start;
  const end = words[words.length - 1]?.end;
  return finite(start) && finite(end) && end >= start ? { start, end } : undefined;
}

export function wordsFromTextLines(
  text: string,
  start: number,
  end: number,
  baseWord?: EditableWord | null,
  options: { tokenOrigin?: TokenOrigin; peaks?: PeaksLike | null } = {},
): AlignedWord[] {
  const lines = text.split(/\r?\n/).map((l) => l.trim()).filter((l) => l.length > 0);
  if (lines.length === 0) return [];
  const lineSpans = spansByLength(lines, start, end).map((s) => ({ ...s, end: Math.max(s.end, s.start + MIN_SPAN_SEC) }));
  const shared = { speaker: baseWord?.speaker, confidence: baseWord?.confidence, channel: baseWord?.channel };
  return lines.flatMap((line, i) => {
    const tokens = splitTextTokens(line);
    const { start: ls, end: le } = lineSpans[i];
    const timed: EditableWord[] = options.peaks
      ? distributeTokenTimings(tokens, ls, le, options.peaks).map((t) => ({ word: t.token, start: t.start, end: t.end }))
      : retokenizeWords([{ word: "", start: ls, end: le }], tokens);
    return timed.map((w) => {
      const word: EditableWord = { ...w, ...shared };
      for (const key of ["speaker", "confidence", "channel"] as const) if (word[key] === undefined) delete word[key];
      if (options.tokenOrigin) word.tokenOrigin = options.tokenOrigin;
      return word as AlignedWord;
    });
  });
}

export function sliceWordRange<T>(words: readonly T[], i: number, j: number): { words: T[]; startIndex: number; endIndex: number } {
  if (words.length === 0) return { words: [], startIndex: 0, endIndex: -1 };
  const clamp = (n: number) => Math.min(words.length - 1, Math.max(0, n));
  const startIndex = clamp(Math.min(i, j));
  const endIndex = clamp(Math.max(i, j));
  return { words: words.slice(startIndex, endIndex + 1), startIndex, endIndex };
}

export function wordRangeTimeSpan<T extends Partial<TimeSpan>>(words: readonly T[], i: number, j: number): TimeSpan | null {
  const { words: range } = sliceWordRange(words, i, j);
  if (range.length === 0) return null;
  const start = range[0].start;
  const last = range[range.length - 1];
  const end = last.end ?? last.start;
  if (!finite(start) || !finite(end)) return null;
  return { start, end: Math.max(end, start + MIN_SPAN_SEC) };
}

export function previewWordsText(words: readonly { word?: string }[], count = 14): string {
  return words.slice(0, count).map((w) => w.word ?? "").join(" ");
}
