// The words of a finished recognition: WhisperX segments, each with its own words or only a text,
// turned into transcript words on the recording's time line. Any field of the output may be missing.
import type { WordJson } from "../../model/records";

type Fields = Record<string, unknown>;

export interface SegmentWordOptions {
  /** Seconds added to every time: the unit's start in the recording. */
  offsetSec: number;
  /** A segment without `end`: the chunked step counts 0, the single-file step the segment's start. */
  missingSegmentEnd: "zero" | "segmentStart";
  /** A recording of one channel: every word gets this channel and the speaker "CHANNEL_n". */
  channelIndex?: number;
}

const numberOr = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
const textOf = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const speakerOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);
const asList = (value: unknown): Fields[] => (Array.isArray(value) ? value.filter((v): v is Fields => typeof v === "object" && v !== null) : []);

/** The channel index of an input location's metadata, when it is a number. */
export function channelIndexOf(metadata: unknown): number | undefined {
  const value = (metadata as Fields | null | undefined)?.channelIndex;
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function word(text: string, start: number, end: number, speaker: string | undefined, confidence: number | undefined, channel: number | undefined): WordJson {
  return {
    start,
    // a word never ends before it starts, even when its segment has no end
    end: Math.max(start, end),
    word: text,
    ...(channel !== undefined ? { speaker: `CHANNEL_${channel}`, channel } : speaker !== undefined ? { speaker } : {}),
    ...(confidence !== undefined ? { confidence } : {}),
    punctuation: "",
    isFiller: false,
    isCorrected: false,
    tokenOrigin: "whisperx",
  };
}

/** Words of `output.segments`, in segment order; a segment without words shares its span evenly among its text's words. */
export function segmentsToWords(segments: unknown, options: SegmentWordOptions): WordJson[] {
  const { offsetSec, channelIndex } = options;
  return asList(segments).flatMap((segment) => {
    const rawStart = numberOr(segment.start, 0);
    const s = rawStart + offsetSec;
    const e = numberOr(segment.end, options.missingSegmentEnd === "zero" ? 0 : rawStart) + offsetSec;
    const segmentSpeaker = speakerOf(segment.speaker);
    const listed = asList(segment.words);
    if (listed.length > 0) {
      return listed.flatMap((w) => {
        const text = textOf(w.word) || textOf(w.text);
        if (text === "") return [];
        const confidence = typeof w.confidence === "number" ? w.confidence : typeof w.score === "number" ? w.score : undefined;
        const start = typeof w.start === "number" ? w.start + offsetSec : s;
        const end = typeof w.end === "number" ? w.end + offsetSec : e;
        return [word(text, start, end, speakerOf(w.speaker) ?? segmentSpeaker, confidence, channelIndex)];
      });
    }
    const pieces = textOf(segment.text).split(/\s+/).filter(Boolean);
    const share = Math.max(0, e - s) / (pieces.length || 1);
    return pieces.map((piece, j) => word(piece, s + j * share, j === pieces.length - 1 ? e : s + (j + 1) * share, segmentSpeaker, undefined, channelIndex));
  });
}
