// The word record as the editor holds it, and the small rules every editor module shares: the
// paragraph-break sign, a word's key across saves, millisecond rounding.
import { isTokenOrigin, type TokenOrigin } from "../../../pipeline/ts";

/** Appended to a word's speaker, it forces a paragraph break; it never shows and is never text. */
export const BREAK_SIGN = "\u200B";

const CONFIRMED_AS = ["auto", "manual", "edited"] as const;
type ConfirmedAs = (typeof CONFIRMED_AS)[number];

/**
 * One word of the editor's list. Optional fields are left out when they have no value, never null
 * (the pipeline's `WordJson` allows a null speaker; the editor does not).
 */
export interface EditorWord {
  start: number;
  end: number;
  word: string;
  speaker?: string;
  confidence?: number;
  punctuation: string;
  isFiller: boolean;
  isCorrected: boolean;
  channel?: number;
  tokenOrigin?: TokenOrigin;
  confirmed?: boolean;
  confirmedAt?: string;
  confirmedAs?: ConfirmedAs;
  verified?: boolean;
}

export const isFiniteNumber = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
const isConfirmedAs = (v: unknown): v is ConfirmedAs => (CONFIRMED_AS as readonly unknown[]).includes(v);

export const stripBreakSigns = (text: string) => text.replace(/\u200B/g, "");
export const hasBreakSign = (speaker: string | undefined | null) => !!speaker && speaker.includes(BREAK_SIGN);
/** A new name for a speaker; a paragraph-break sign the old one carried stays after it, so paragraphs stay apart. */
export const renamedSpeaker = (speaker: string | undefined, label: string) => (hasBreakSign(speaker) ? `${label}${BREAK_SIGN}` : label);

/** Text, start and end to four decimals, tab-separated: recognises a word across saves. */
export function wordKey(word: Pick<EditorWord, "word" | "start" | "end">): string {
  return `${word.word}\t${word.start.toFixed(4)}\t${word.end.toFixed(4)}`;
}

/** @public */
export function roundToMillisecond(seconds: number): number {
  return Number.isFinite(seconds) ? Math.round(seconds * 1000) / 1000 : 0;
}

/**
 * The record with exactly the editor's fields, in their order, absent ones left out. Words built
 * by the repairs carry whatever their base word held; this is what is published and stored.
 */
export function toEditorWord(source: Record<string, unknown>): EditorWord {
  // built field by field: this runs for every word of every load and save
  const word = { start: source.start, end: source.end, word: String(source.word ?? "") } as EditorWord;
  if (typeof source.speaker === "string") word.speaker = source.speaker;
  if (isFiniteNumber(source.confidence)) word.confidence = source.confidence;
  word.punctuation = typeof source.punctuation === "string" ? source.punctuation : "";
  word.isFiller = source.isFiller === true;
  word.isCorrected = source.isCorrected === true;
  const channel = source.channel;
  if (typeof channel === "number" && Number.isInteger(channel) && channel >= 0) word.channel = channel;
  if (isTokenOrigin(source.tokenOrigin)) word.tokenOrigin = source.tokenOrigin;
  if (typeof source.confirmed === "boolean") word.confirmed = source.confirmed;
  if (typeof source.confirmedAt === "string" && source.confirmedAt !== "") word.confirmedAt = source.confirmedAt;
  if (isConfirmedAs(source.confirmedAs)) word.confirmedAs = source.confirmedAs;
  if (typeof source.verified === "boolean") word.verified = source.verified;
  return word;
}

/** The words' texts joined by one space: a block's text. */
export function joinWords(words: readonly { word: string }[]): string {
  return words.map((w) => w.word).join(" ");
}

// Identity lookups: a published list is never mutated, so its index map is built once.
const indexMaps = new WeakMap<readonly object[], Map<object, number>>();

/** The global index of a word in its list, by identity; undefined when it is not there. */
export function globalIndexOf<T extends object>(words: readonly T[], word: T | undefined): number | undefined {
  if (!word) return undefined;
  let map = indexMaps.get(words);
  if (!map) {
    map = new Map();
    words.forEach((w, i) => map!.set(w, i));
    indexMaps.set(words, map);
  }
  return map.get(word);
}
