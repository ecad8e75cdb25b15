// Positions in a block's text (tokens, carets) and in time (the word under the playhead).
import { isFiniteNumber } from "./words";

export interface CharSpan {
  start: number;
  end: number;
}

/** The maximal runs of non-whitespace characters. */
export function tokenSpans(text: string): CharSpan[] {
  const out: CharSpan[] = [];
  for (const m of text.matchAll(/\S+/g)) out.push({ start: m.index, end: m.index + m[0].length });
  return out;
}

/** @public */
export function tokenStartOffset(text: string, tokenIndex: number): number | undefined {
  return tokenSpans(text)[tokenIndex]?.start;
}

export interface WordPosition {
  wordIndex: number;
  offsetInWord: number;
}

/** The word a caret stands in or before; nothing unless the text has exactly the expected tokens, or after the last one. */
export function caretToWordPosition(text: string, caretOffset: number, expectedTokenCount: number): WordPosition | undefined {
  const spans = tokenSpans(text);
  if (expectedTokenCount <= 0 || spans.length !== expectedTokenCount) return undefined;
  const caret = Math.min(text.length, Math.max(0, caretOffset));
  for (let i = 0; i < spans.length; i += 1) {
    const { start, end } = spans[i];
    if (caret <= start) return { wordIndex: i, offsetInWord: 0 };
    if (caret < end) return { wordIndex: i, offsetInWord: caret - start };
    if (caret === end) return i + 1 < spans.length ? { wordIndex: i + 1, offsetInWord: 0 } : undefined;
  }
  return undefined;
}

/** The token list with token i cut after its first k characters; an unchanged copy when k is not inside it. */
export function splitTokenAt(tokens: readonly string[], index: number, offset: number): string[] {
  const token = tokens[index];
  if (token === undefined || offset <= 0 || offset >= token.length) return tokens.slice();
  return [...tokens.slice(0, index), token.slice(0, offset), token.slice(offset), ...tokens.slice(index + 1)];
}

/** @public */
export function wordIndexAtCharOffset(text: string, offset: number): number {
  const spans = tokenSpans(text);
  if (spans.length === 0) return 0;
  const last = spans.length - 1;
  if (offset >= spans[last].end) return last;
  for (let i = 0; i < spans.length; i += 1) {
    if (offset === spans[i].end) return Math.min(i + 1, last);
    if (offset >= spans[i].start && offset < spans[i].end) return i;
  }
  return 0;
}

type TimedWord = { start?: number; end?: number };
const timed = (w: TimedWord): w is { start: number; end: number } => isFiniteNumber(w.start) && isFiniteNumber(w.end);

/**
 * The word to highlight at time t: the one under the playhead, else the last word started by t, so
 * the highlight holds across gaps.
 * @public
 */
export function activeWordIndexAt(words: readonly TimedWord[], t: number): number | undefined {
  if (!Number.isFinite(t) || words.length === 0) return undefined;
  const first = words.find((w) => isFiniteNumber(w.start));
  if (!first || t < (first.start as number)) return undefined;
  for (let i = 0; i < words.length; i += 1) {
    const w = words[i];
    if (timed(w) && w.start <= t && t < w.end) return i;
  }
  let found: number | undefined;
  for (let i = 0; i < words.length; i += 1) {
    const start = words[i].start;
    if (!isFiniteNumber(start)) continue;
    if (start > t) break;
    found = i;
  }
  return found;
}

/** @public */
export function wordIndexAtStrict(words: readonly TimedWord[], t: number): number | undefined {
  const i = words.findIndex((w) => timed(w) && w.start <= t && t < w.end);
  return i >= 0 ? i : undefined;
}

/** @public */
export function localIndexOfGlobal(firstGlobalIndex: number, count: number, globalIndex: number): number | undefined {
  const local = globalIndex - firstGlobalIndex;
  return local >= 0 && local < count ? local : undefined;
}
