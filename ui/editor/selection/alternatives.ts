// Alternative wordings: a stretch of audio recognised again, kept beside the transcript in the row's
// selection history until the user adopts or dismisses it.
import type { RecognisedWord } from "../../alignment/types";
import type { TimeRange } from "../audio/audioSync";
import { type EditorWord, joinWords, toEditorWord } from "../document/words";
import { overlapsRange } from "./rangeEdits";

const MIN_RANGE_SEC = 0.1;
const TOAST_TEXT_CHARS = 120;

export interface AlternativeWording {
  kind: "alt-transcription";
  id: string;
  createdAt: string;
  source: "mix" | "channel";
  range: TimeRange;
  channelIndex: number | null;
  words: EditorWord[];
}

/** Ordered ends, not before 0, at least 0.1 s long. */
export function cleanRetranscribeRange(range: TimeRange): TimeRange {
  const start = Math.max(0, Math.min(range.start, range.end));
  return { start, end: Math.max(start + MIN_RANGE_SEC, Math.max(range.start, range.end)) };
}

export interface RetranscribeAudio {
  allMixPath?: string | null;
  fileUrl?: string | null;
  /** The channel's own file, for a channel. */
  channelPath?: string | null;
}

/** The file to recognise: the channel's, else the mix, else the row's file; without "file://". */
export function retranscribeAudioPath(audio: RetranscribeAudio): string | undefined {
  const path = [audio.channelPath, audio.allMixPath, audio.fileUrl].find((p): p is string => typeof p === "string" && p.trim() !== "");
  return path?.replace(/^file:\/\//, "");
}

const randomSuffix = () =>
  Array.from({ length: 5 }, () => Math.floor(Math.random() * 36).toString(36)).join("");

/** The alternative of recognised words; a channel's words carry the channel and its configured label. */
export function buildAlternative(
  recognised: readonly RecognisedWord[],
  range: TimeRange,
  channel: { index: number; label?: string | null } | null,
  now = new Date(),
): AlternativeWording {
  const label = channel?.label?.trim();
  const words = recognised.map((w) => {
    const word = toEditorWord(w as unknown as Record<string, unknown>);
    if (!channel) return word;
    return { ...word, channel: channel.index, ...(label ? { speaker: label } : {}) };
  });
  return {
    kind: "alt-transcription",
    id: `alt_${now.getTime()}_${randomSuffix()}`,
    createdAt: now.toISOString(),
    source: channel ? "channel" : "mix",
    range,
    channelIndex: channel ? channel.index : null,
    words,
  };
}

/** The words with those overlapping the alternative's range replaced by its words, in time order. */
export function adoptAlternative(words: readonly EditorWord[], alternative: Pick<AlternativeWording, "range" | "words">): EditorWord[] {
  return [...words.filter((w) => !overlapsRange(w, alternative.range)), ...alternative.words].sort((a, b) => a.start - b.start);
}

/** The stored alternatives: the entries of kind "alt-transcription" with an id, a range and words. */
export function readAlternatives(list: readonly unknown[]): AlternativeWording[] {
  return list.filter((e): e is AlternativeWording => {
    const a = e as Partial<AlternativeWording> | null;
    return !!a && a.kind === "alt-transcription" && typeof a.id === "string" && !!a.range && Array.isArray(a.words);
  });
}

export interface AlternativeToast {
  id: string;
  text: string;
  range: TimeRange;
}

export function alternativeToast(alternative: AlternativeWording): AlternativeToast {
  return { id: alternative.id, text: joinWords(alternative.words).slice(0, TOAST_TEXT_CHARS), range: alternative.range };
}

export const alternativeRangeText = (range: TimeRange) => `${range.start.toFixed(1)}s – ${range.end.toFixed(1)}s`;

/** The element showing the alternative, else the first transcript block overlapping its range. */
export function alternativeScrollTarget(root: ParentNode, alternative: Pick<AlternativeWording, "id" | "range">): Element | undefined {
  const own = [...root.querySelectorAll("[data-proofreader-alt-id]")].find((el) => el.getAttribute("data-proofreader-alt-id") === alternative.id);
  if (own) return own;
  return [...root.querySelectorAll("[data-proofreader-block-index]")].find((el) => {
    const start = Number(el.getAttribute("data-row-start"));
    const end = Number(el.getAttribute("data-row-end"));
    return Number.isFinite(start) && Number.isFinite(end) && end > alternative.range.start && start < alternative.range.end;
  });
}
