// How long words take to say: syllable counts, a word's weight (stop words are said quickly),
// seconds per syllable from an anchored stretch, and the speaking pace of a word list.
import type { WordJson } from "../model/records";

const STOP_WORDS = new Set(
  "a an the and or but to of in on at by for as is it be we he she i you so if no yes not".split(" "),
);
const STOP_WORD_FACTOR = 0.65;
export const DEFAULT_SPEAKING_PACE_SEC = 0.35;
const PACE_SAMPLE_WORDS = 20;

const letters = (text: string) => text.toLowerCase().replace(/[^\p{L}']/gu, "").trim();
const cleaned = (text: string) => text.toLowerCase().replace(/[^\p{L}\p{N}']/gu, "");

export function estimateSyllableCount(text: string): number {
  const t = letters(text);
  if (t.length <= 2) return 1;
  let count = t.match(/[aeiouy]+/g)?.length ?? 0;
  if (count === 0) count = 1;
  if (t.endsWith("e") && !t.endsWith("le") && count > 1) count--;
  if (t.endsWith("ed") && count > 1) count--;
  return Math.max(1, count);
}

/** A word's weight in syllables (a stop word counts 0.65 of its own), in seconds when a pace is given. */
export function tokenDurationWeight(text: string, secPerSyllable?: number): number {
  const t = cleaned(text);
  if (t === "") return 1;
  const weight = Math.max(1, estimateSyllableCount(t)) * (STOP_WORDS.has(t) ? STOP_WORD_FACTOR : 1);
  return secPerSyllable !== undefined && secPerSyllable > 0 ? weight * secPerSyllable : weight;
}

export function secPerSyllableFromAnchor(texts: readonly string[], seconds: number): number | undefined {
  if (!(seconds > 0) || texts.length === 0) return undefined;
  const total = texts.filter((t) => cleaned(t) !== "").reduce((sum, t) => sum + estimateSyllableCount(t), 0);
  return total > 0 ? seconds / total : undefined;
}

/** A word the retime places: some text, and not the "[silence]" marker. */
export const isRetimeSpokenWord = (w: WordJson) => {
  const t = (w.word ?? "").trim();
  return t !== "" && t !== "[silence]";
};

/**
 * Seconds per unit of word weight over the spoken words of the list; none below two words, without
 * a time span or without syllables. The weights are summed without a seconds-per-syllable factor:
 * with it the quotient is syllables over weight whatever the span, which is no pace at all.
 */
export function speakingPace(words: readonly WordJson[]): number | undefined {
  const spoken = words.filter(isRetimeSpokenWord);
  if (spoken.length < 2) return undefined;
  const first = typeof spoken[0].start === "number" ? spoken[0].start : 0;
  const lastEnd = spoken[spoken.length - 1].end;
  const span = (typeof lastEnd === "number" ? lastEnd : first) - first;
  if (!(span > 0)) return undefined;
  const texts = spoken.map((w) => w.word);
  if (secPerSyllableFromAnchor(texts, span) === undefined) return undefined;
  const weight = texts.reduce((sum, text) => sum + tokenDurationWeight(text), 0);
  return weight > 0 ? span / weight : span / spoken.length;
}

/** The anchored words' pace, else that of the first 20 spoken words, else 0.35 s. */
export function retimePace(words: readonly WordJson[], anchored: ReadonlySet<number>): number {
  const anchoredWords = words.filter((_, i) => anchored.has(i));
  return speakingPace(anchoredWords) ?? speakingPace(words.filter(isRetimeSpokenWord).slice(0, PACE_SAMPLE_WORDS)) ?? DEFAULT_SPEAKING_PACE_SEC;
}
