// The stored word JSON of a transcript (`rawJson`) read into the editor's word list, and the
// normalisation every loaded and saved list goes through.
import { fillMissingTimings } from "../../alignment/timing";
import { splitTextTokens } from "../../alignment/textParse";
import type { Transcript } from "../../client";
import { perfTrace } from "../../common/perfTrace";
import { withCurrentPlacement } from "./paragraphBreaks";
import { type EditorWord, isFiniteNumber, toEditorWord } from "./words";

type Element = Record<string, unknown>;

const isObject = (v: unknown): v is Element => !!v && typeof v === "object" && !Array.isArray(v);
const TIME_FIELDS = ["start", "end", "startMs", "endMs"] as const;
const hasTime = (e: Element) => TIME_FIELDS.some((f) => typeof e[f] === "number");

/** Seconds from a seconds field, else a millisecond field, else the fallback. */
function readTime(e: Element, seconds: "start" | "end", fallback: number | undefined): number | undefined {
  const s = e[seconds];
  if (isFiniteNumber(s)) return s;
  const ms = e[`${seconds}Ms`];
  if (isFiniteNumber(ms)) return ms / 1000;
  return fallback;
}

const numericChannel = (e: Element) => (isFiniteNumber(e.channel) ? e.channel : undefined);

interface SegmentContext {
  start?: number;
  end?: number;
  speaker?: unknown;
  channel?: number;
}

function readWord(e: Element, segment: SegmentContext): EditorWord | null {
  const text = (typeof e.word === "string" ? e.word : typeof e.text === "string" ? e.text : "").trim();
  if (!text) return null;
  const start = readTime(e, "start", segment.start ?? 0) as number;
  const end = readTime(e, "end", segment.end ?? start) as number;
  const word = toEditorWord(e);
  word.start = start;
  word.end = end;
  word.word = text;
  const speaker = typeof e.speaker === "string" ? e.speaker : segment.speaker;
  if (typeof speaker === "string") word.speaker = speaker;
  if (word.confidence === undefined && isFiniteNumber(e.score)) word.confidence = e.score;
  const channel = numericChannel(e) ?? segment.channel;
  if (word.channel === undefined && channel !== undefined && Number.isInteger(channel) && channel >= 0) word.channel = channel;
  return word;
}

function readSegmentWords(segment: Element, out: EditorWord[]): void {
  const start = readTime(segment, "start", 0) as number;
  const context: SegmentContext = {
    start,
    end: readTime(segment, "end", start),
    speaker: segment.speaker,
    channel: numericChannel(segment),
  };
  for (const item of segment.words as unknown[]) {
    const word = isObject(item) ? readWord(item, context) : null;
    if (word) out.push(word);
  }
}

function readTimedText(segment: Element, out: EditorWord[]): void {
  const tokens = splitTextTokens((segment.text as string).trim());
  const start = readTime(segment, "start", 0) as number;
  const end = readTime(segment, "end", start) as number;
  const share = Math.max(0, end - start) / Math.max(1, tokens.length);
  tokens.forEach((token, i) => {
    out.push(
      toEditorWord({
        start: start + i * share,
        end: i === tokens.length - 1 ? end : start + (i + 1) * share,
        word: token,
        speaker: segment.speaker,
        channel: numericChannel(segment),
      }),
    );
  });
}

function wordsFromElements(elements: unknown[], duration: number | undefined): EditorWord[] {
  const out: EditorWord[] = [];
  for (const e of elements) {
    if (!isObject(e)) continue;
    if (typeof e.word === "string" && hasTime(e)) {
      const word = readWord(e, {});
      if (word) out.push(word);
    } else if (Array.isArray(e.words)) {
      readSegmentWords(e, out);
    } else if (typeof e.text === "string" && hasTime(e)) {
      readTimedText(e, out);
    }
  }
  // a stable sort: equal starts keep their stored order
  out.sort((a, b) => (a.start ?? 0) - (b.start ?? 0));
  if (duration !== undefined) {
    const latestEnd = out.reduce((m, w) => Math.max(m, w.end), -Infinity);
    if (latestEnd > 100 * duration) for (const w of out) Object.assign(w, { start: w.start / 1000, end: w.end / 1000 });
  }
  return out;
}

const positiveDuration = (row: Pick<Transcript, "duration"> | null | undefined) =>
  isFiniteNumber(row?.duration) && row.duration > 0 ? row.duration : undefined;

/** A list that already keeps the timing rules: finite times, each word after its start, starts in order, inside the recording. */
function keepsTimingRules(words: readonly EditorWord[], duration: number | undefined): boolean {
  for (let i = 0; i < words.length; i += 1) {
    const { start, end } = words[i];
    if (!isFiniteNumber(start) || !isFiniteNumber(end) || end <= start || start < 0) return false;
    if (i > 0 && start < words[i - 1].start) return false;
  }
  const last = words[words.length - 1];
  return duration === undefined || !last || last.end <= duration + 1e-6;
}

/**
 * The timing repairs of the alignment (missing times filled, starts in order, minimum lengths,
 * durations eased towards a local estimate, the last word inside the recording). A list that
 * already keeps the rules is returned as it is: easing the durations on every load and save would
 * move every word a little each time the document is written.
 */
export function normalizeEditorWords(words: readonly EditorWord[], duration?: number | null): EditorWord[] {
  const d = isFiniteNumber(duration) && duration > 0 ? duration : undefined;
  if (keepsTimingRules(words, d)) return words as EditorWord[];
  return fillMissingTimings(words, d).map((w) => toEditorWord(w as unknown as Record<string, unknown>));
}

export interface ParsedEditorWords {
  words: EditorWord[];
  /** The row holds stored words this reader could not read; saving over them would lose them. */
  unreadable: boolean;
}

/** The row's words read and normalised, and whether stored words were unreadable. */
export function parseEditorWords(row: Pick<Transcript, "id" | "rawJson" | "duration"> | null | undefined): ParsedEditorWords {
  const raw = row?.rawJson;
  if (typeof raw !== "string" || raw === "") return { words: [], unreadable: false };
  const duration = positiveDuration(row);
  const span = perfTrace.start("editor.parseRawJson", { category: "ui", transcriptId: row?.id });
  try {
    const value: unknown = JSON.parse(raw);
    if (value === null) return { words: [], unreadable: false };
    if (!Array.isArray(value)) throw new Error("rawJson is not a JSON array");
    // breaks stored with the sign on the later paragraph's words are rewritten at once, so every
    // edit works on one placement
    return { words: withCurrentPlacement(normalizeEditorWords(wordsFromElements(value, duration), duration)), unreadable: false };
  } catch (error) {
    console.error("Failed to parse/normalise rawJson", error);
    return { words: [], unreadable: true };
  } finally {
    span.end();
  }
}

export const readEditorWords = (row: Pick<Transcript, "id" | "rawJson" | "duration"> | null | undefined) => parseEditorWords(row).words;
