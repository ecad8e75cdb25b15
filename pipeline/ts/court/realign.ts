// Maps a language model's reformatted speaker lines back onto the timed words they came from:
// matched tokens keep their recognised times, inserted tokens are timed proportionally, and a
// chunk whose speakers were collapsed or over-split is refused. Everything here is synchronous,
// works on copies and never throws on its input.
import type { WordJson } from "../model/records";

/** @public */
export const MIN_WORD_DURATION = 0.05;
const BREAK = "\u200B";
const LOOKAHEAD = 5;

/** @public */
export const DEFAULT_FUZZY_TOKEN_MATCH_CONFIG = {
  fuzzyRatioDefault: 0.72,
  fuzzyRatioLong: 0.55,
  fuzzyRatioMedium: 0.65,
  fuzzyRatioSameInitial: 0.5,
};
type FuzzyConfig = typeof DEFAULT_FUZZY_TOKEN_MATCH_CONFIG;

/** A formatted chunk: its text and the inclusive word range and time span it came from. */
export interface CourtFormatChunk {
  text: string;
  wordStartIdx: number;
  wordEndIdx: number;
  spanStart: number;
  spanEnd: number;
}

/** A court-formatting line break: a token of its own between two lines. */
export const isBreakToken = (word: WordJson) => word.word === BREAK;
const label = (word: WordJson) => (word.speaker ?? "").trim();
const JUDICIAL = /^(HIS|HER)\s+HONOU?R$/i;
const PLACEHOLDER = /^channel_\d+$/i;
const isPlaceholder = (speaker: string) => PLACEHOLDER.test(speaker.replaceAll(BREAK, "").trim());

/** Index of the first ":" that separates: a colon between two digits is part of a time. */
function separatingColon(text: string): number {
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== ":") continue;
    if (/\d/.test(text[i - 1] ?? "") && /\d/.test(text[i + 1] ?? "")) continue;
    return i;
  }
  return -1;
}

/** @public */
export function extractLineSpeakerAndText(line: string): { speaker?: string; text: string } {
  const trimmed = line.trim().replace(/^\[\d+:\d+\]\s*/, "");
  const colon = separatingColon(trimmed);
  if (colon >= 1 && colon <= 79) {
    const speaker = trimmed.slice(0, colon).trim();
    const text = trimmed.slice(colon + 1).trim();
    if (speaker !== "" && text !== "") return { speaker, text };
  }
  return { text: trimmed };
}

/** @public */
export function isStandaloneProceduralFormattedLine(line: string): boolean {
  const { speaker, text } = extractLineSpeakerAndText(line);
  if (text === "" || speaker !== undefined) return false;
  if (text.startsWith("(") && text.endsWith(")") && !text.slice(0, -1).includes(")")) return true;
  const letters = text.replace(/[^A-Za-z]/g, "");
  return letters.length >= 4 && letters === letters.toUpperCase() && separatingColon(text) < 0;
}

/** @public */
export function buildSpeakerSequenceFromWords(words: WordJson[]): string[] {
  const runs: string[] = [];
  for (const word of words) {
    if (isBreakToken(word)) continue;
    const speaker = word.speaker || "SPEAKER";
    if (runs[runs.length - 1] !== speaker) runs.push(speaker);
  }
  return runs;
}

const normalizeToken = (token: string) => token.toLowerCase().replace(/[^\p{L}\p{N}']/gu, "").trim();

function editDistance(a: string, b: string): number {
  const x = [...a];
  const y = [...b];
  let previous = Array.from({ length: y.length + 1 }, (_, j) => j);
  for (let i = 1; i <= x.length; i++) {
    const current = [i];
    for (let j = 1; j <= y.length; j++) {
      current[j] = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x[i - 1] === y[j - 1] ? 0 : 1));
    }
    previous = current;
  }
  return previous[y.length];
}

/** @public */
export function fuzzyTokenMatch(a: string, b: string, config: FuzzyConfig = DEFAULT_FUZZY_TOKEN_MATCH_CONFIG): boolean {
  const left = normalizeToken(a);
  const right = normalizeToken(b);
  if (left === "" || right === "") return false;
  if (left === right) return true;
  const longer = Math.max([...left].length, [...right].length);
  const shorter = Math.min([...left].length, [...right].length);
  const ratio = 1 - editDistance(left, right) / longer;
  return (
    ratio >= config.fuzzyRatioDefault ||
    (longer >= 6 && ratio >= config.fuzzyRatioLong) ||
    (longer >= 4 && ratio >= config.fuzzyRatioMedium) ||
    (shorter >= 3 && [...left][0] === [...right][0] && ratio >= config.fuzzyRatioSameInitial)
  );
}

/** @public */
export function fuzzyAlignTokensToSourceWords(source: WordJson[], tokens: string[]): { newIndex: number; sourceIndex?: number }[] {
  const pairs: { newIndex: number; sourceIndex?: number }[] = [];
  let p = 0;
  const matches = (n: number, s: number) => fuzzyTokenMatch(tokens[n], source[s].word);
  tokens.forEach((_, n) => {
    if (p < source.length && matches(n, p)) {
      pairs.push({ newIndex: n, sourceIndex: p++ });
      return;
    }
    for (let k = 1; k <= LOOKAHEAD && p + k < source.length; k++) {
      if (matches(n, p + k)) {
        pairs.push({ newIndex: n, sourceIndex: p + k });
        p += k + 1;
        return;
      }
    }
    const later = tokens.slice(n + 1, n + 1 + LOOKAHEAD);
    if (p < source.length && later.some((token) => fuzzyTokenMatch(token, source[p].word))) {
      pairs.push({ newIndex: n });
    } else if (p < source.length) {
      pairs.push({ newIndex: n, sourceIndex: p++ });
    } else {
      pairs.push({ newIndex: n });
    }
  });
  return pairs;
}

interface TimingToken {
  word: string;
  speaker?: string | null;
  confidence?: number | null;
  channel?: number;
  tokenOrigin?: WordJson["tokenOrigin"];
}

/** @public */
export function distributeWordTimingsInGap(tokens: TimingToken[], start: number, end: number, template?: WordJson): WordJson[] {
  if (tokens.length === 0) return [];
  const span = Math.max(MIN_WORD_DURATION * tokens.length, end - start);
  const weights = tokens.map((token) => token.word.length || 1);
  const total = weights.reduce((sum, weight) => sum + weight, 0) || tokens.length;
  let cursor = start;
  return tokens.map((token, index) => {
    const duration = Math.max(MIN_WORD_DURATION, (span * weights[index]) / total);
    const wordEnd = index === tokens.length - 1 ? start + span : cursor + duration;
    const word: WordJson = {
      word: token.word,
      start: cursor,
      end: wordEnd,
      speaker: token.speaker ?? template?.speaker,
      confidence: token.confidence ?? template?.confidence,
      channel: token.channel ?? template?.channel,
      tokenOrigin: token.tokenOrigin ?? template?.tokenOrigin ?? "llm",
    };
    cursor = wordEnd;
    return word;
  });
}

/** @public */
export function proportionalRetimeWordSpan(words: WordJson[], i: number, j: number, start: number, end: number): WordJson[] {
  if (i > j || i < 0 || j >= words.length) return words;
  const timed = distributeWordTimingsInGap(words.slice(i, j + 1), start, end, words[i]);
  return words.map((word, k) => (k >= i && k <= j ? { ...word, ...timed[k - i] } : word));
}

/** Whose words a word is among: its channel, else its label; words of one talker follow each other. */
const talkerOf = (word: WordJson) => (typeof word.channel === "number" && Number.isFinite(word.channel) ? `ch${word.channel}` : `label:${label(word)}`);

/**
 * Words from..to made to follow the talker's previous word: a start before that word's end moves
 * to it, and every word keeps a length. Words of different talkers may overlap (two people
 * speaking at once) and keep their own times. Only the words `movable` admits are moved (by
 * default all): a caller that placed some words itself passes those, so the times recognition
 * heard stay as heard even where a word's talker was guessed wrong and it now overlaps the
 * guessed talker's previous word.
 */
export function clampSequentialTimings(words: WordJson[], from: number, to: number, movable: (index: number) => boolean = () => true): WordJson[] {
  const out = words.map((word) => ({ ...word }));
  const lastEnd = new Map<string, number>();
  for (let k = Math.max(0, from - 1); k <= to && k < out.length; k++) {
    const talker = talkerOf(out[k]);
    const previousEnd = lastEnd.get(talker);
    if (k >= Math.max(1, from) && movable(k)) {
      if (previousEnd !== undefined && out[k].start < previousEnd) {
        out[k].start = previousEnd;
        out[k].end = Math.max(previousEnd + MIN_WORD_DURATION, out[k].end);
      }
      if (!(out[k].end > out[k].start)) out[k].end = out[k].start + MIN_WORD_DURATION;
    }
    lastEnd.set(talker, out[k].end);
  }
  return out;
}

function breakToken(at: number, template?: WordJson): WordJson {
  return { word: BREAK, start: at, end: at, speaker: "", confidence: template?.confidence, channel: template?.channel, tokenOrigin: "llm" };
}

const textLines = (text: string) =>
  text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");

/** @public */
export function normalizeChannelPipelinePlaceholdersInSpan(words: WordJson[]): WordJson[] {
  const labelsByChannel = new Map<number, Set<string>>();
  for (const word of words) {
    if (typeof word.channel !== "number" || !Number.isFinite(word.channel) || label(word) === "") continue;
    if (isPlaceholder(word.speaker ?? "")) continue;
    const set = labelsByChannel.get(word.channel) ?? new Set<string>();
    set.add(word.speaker as string);
    labelsByChannel.set(word.channel, set);
  }
  let changed = false;
  const out = words.map((word) => {
    if (typeof word.channel !== "number" || !isPlaceholder(word.speaker ?? "") || label(word) === "") return word;
    const others = labelsByChannel.get(word.channel);
    if (!others || others.size !== 1) return word;
    const [only] = others;
    changed = true;
    return { ...word, speaker: (word.speaker ?? "").startsWith(BREAK) ? BREAK + only : only };
  });
  return changed ? out : words;
}

/** @public */
export function formattedChunkToWords(text: string, spanStart: number, spanEnd: number, template: WordJson | undefined, source: WordJson[]): WordJson[] {
  const lines = textLines(text).map(extractLineSpeakerAndText);
  const span = Math.max(MIN_WORD_DURATION, spanEnd - spanStart);
  const weights = lines.map((line) => Math.max(1, line.text.length));
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const sequence = buildSpeakerSequenceFromWords(source);
  const out: WordJson[] = [];
  let cursor = spanStart;
  lines.forEach((line, index) => {
    if (index > 0) out.push(breakToken(out.length > 0 ? out[out.length - 1].end : spanStart, template));
    if (line.text === "") return;
    const speaker = line.speaker ?? sequence[index] ?? template?.speaker ?? undefined;
    const model = source.find((word) => word.speaker === speaker) ?? template;
    const lineEnd = index === lines.length - 1 ? spanEnd : cursor + Math.max(MIN_WORD_DURATION, (span * weights[index]) / total);
    const tokens = line.text.split(/\s+/).filter((token) => token !== "");
    const share = (lineEnd - cursor) / tokens.length;
    tokens.forEach((token, k) => {
      out.push({
        word: token,
        start: cursor + share * k,
        end: k === tokens.length - 1 ? lineEnd : cursor + share * (k + 1),
        speaker,
        channel: model?.channel,
        confidence: model?.confidence,
        tokenOrigin: "llm",
      });
    });
    cursor = lineEnd;
  });
  return normalizeChannelPipelinePlaceholdersInSpan(out);
}

/** One formatted line against the source words not yet consumed; `after` is where the words so far end. */
function alignLine(line: string, remaining: WordJson[], source: WordJson[], after: number, spanEnd: number, template: WordJson | undefined) {
  const { speaker: own, text } = extractLineSpeakerAndText(line);
  const tokens = text.split(/\s+/).filter((token) => token !== "");
  if (tokens.length === 0) return { words: [] as WordJson[], consumed: 0 };
  const procedural = isStandaloneProceduralFormattedLine(line);
  const speaker = procedural ? undefined : (own ?? buildSpeakerSequenceFromWords(source)[0] ?? template?.speaker ?? source[0]?.speaker ?? undefined);
  const llmFields = { speaker: speaker ?? template?.speaker, channel: template?.channel, confidence: template?.confidence, tokenOrigin: "llm" as const };
  if (procedural || remaining.length === 0) {
    // a heading between spoken lines takes the gap before the next source word, never the words after it
    const [start, end] = remaining.length > 0 ? [after, Math.max(after, remaining[0].start)] : [spanEnd, spanEnd];
    return { words: distributeWordTimingsInGap(tokens.map((word) => ({ word, ...llmFields })), start, end, template), consumed: 0 };
  }
  const pairs = fuzzyAlignTokensToSourceWords(remaining, tokens);
  const words: WordJson[] = [];
  let highest = -1;
  for (let i = 0; i < pairs.length; ) {
    const { sourceIndex } = pairs[i];
    if (sourceIndex !== undefined) {
      const matched = remaining[sourceIndex];
      words.push({ ...matched, word: tokens[i], speaker: own ?? matched.speaker, tokenOrigin: "whisperx" });
      highest = Math.max(highest, sourceIndex);
      i++;
      continue;
    }
    let j = i;
    while (j < pairs.length && pairs[j].sourceIndex === undefined) j++;
    const g = words.length > 0 ? words[words.length - 1].end : remaining[0].start;
    const next = pairs[j]?.sourceIndex;
    const h = Math.max(next !== undefined ? remaining[next].start : spanEnd, g + MIN_WORD_DURATION);
    words.push(...distributeWordTimingsInGap(tokens.slice(i, j).map((word) => ({ word, ...llmFields })), g, h, template));
    i = j;
  }
  return { words, consumed: highest + 1 };
}

/** @public */
export function realignFormattedChunkToSourceWords(text: string, spanStart: number, spanEnd: number, template: WordJson | undefined, source: WordJson[]): WordJson[] {
  if (source.length === 0) return formattedChunkToWords(text, spanStart, spanEnd, template, source);
  const out: WordJson[] = [];
  let consumed = 0;
  textLines(text).forEach((line, index) => {
    if (index > 0) out.push(breakToken(out.length > 0 ? out[out.length - 1].end : spanStart, template));
    const aligned = alignLine(line, source.slice(consumed), source, out.length > 0 ? out[out.length - 1].end : spanStart, spanEnd, template);
    out.push(...aligned.words);
    consumed += aligned.consumed;
  });
  return normalizeChannelPipelinePlaceholdersInSpan(out);
}

/** Distinct trimmed, non-blank labels, break tokens skipped. */
export function distinctSpeakerLabels(words: WordJson[]): Set<string> {
  return new Set(words.filter((word) => !isBreakToken(word) && label(word) !== "").map(label));
}

/** @public */
export function stabilizeSpeakersOnSingleSourceChunk(source: WordJson[], words: WordJson[]): WordJson[] {
  const labels = distinctSpeakerLabels(source);
  if (labels.size !== 1) return words;
  const [only] = labels;
  return words.map((word) =>
    !isBreakToken(word) && label(word) !== "" && label(word) !== only && !JUDICIAL.test(label(word)) ? { ...word, speaker: only } : word,
  );
}

/** @public */
export function spliceFormattedChunkIntoWords(words: WordJson[], chunk: CourtFormatChunk, text: string): WordJson[] {
  const source = words.slice(chunk.wordStartIdx, chunk.wordEndIdx + 1);
  const realigned = realignFormattedChunkToSourceWords(text, chunk.spanStart, chunk.spanEnd, source[0], source);
  const fresh = stabilizeSpeakersOnSingleSourceChunk(source, realigned);
  if (fresh.length === 0) return words;
  const m = distinctSpeakerLabels(source).size;
  const n = distinctSpeakerLabels(fresh).size;
  if ((m >= 2 && n < m) || (m <= 1 && n > 2)) return words;
  return [...words.slice(0, chunk.wordStartIdx), ...fresh, ...words.slice(chunk.wordEndIdx + 1)];
}
