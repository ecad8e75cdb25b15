// Re-timing the word list around a selection heard near the playhead: recognise a window of audio
// there, match the selected words in it, rebuild every word's times around that anchor and carry
// the new times onto the current words by index.
import { buildAnchoredWords } from "../../alignment/anchoredWords";
import { findAnchorMatch } from "../../alignment/matching";
import { isSpeakerLabelToken } from "../../alignment/textParse";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import {
  type AlignedWord,
  type AnchorMatch,
  DEFAULT_TEXT_ALIGNMENT_CONFIG,
  type PeaksLike,
  type RecognisedWord,
  type TextAlignmentConfig,
  type TranscriptParagraph,
} from "../../alignment/types";
import type { AudioWindow } from "../../alignment/windows";
import { type EditorWord, wordKey } from "../document/words";

const DEFAULT_SPEAKER = "Transcript";
const LOW_CONFIDENCE = 0.75;
const HEARD_PREVIEW_WORDS = 12;

/** The audio window recognised for `spokenCount` selected words heard around the playhead. */
export function realignWindow(playheadSec: number, durationSec: number, spokenCount: number): AudioWindow {
  const d = Math.max(0.1, durationSec);
  const p = Math.min(d, Math.max(0, playheadSec));
  const span = Math.max(20, Math.min(55, 0.45 * spokenCount + 12));
  const start = Math.max(0, p - 4);
  const end = Math.max(start + 5, Math.min(d, p + span));
  const startSec = Math.max(0, Math.min(start, durationSec - 1));
  return { startSec, endSec: Math.max(startSec + 2, Math.min(end, durationSec)) };
}

/** Runs of one speaker as paragraphs (a missing speaker is "Transcript"); one paragraph for a list without any. */
function speakerRunParagraphs(words: readonly Pick<EditorWord, "word" | "speaker">[]): TranscriptParagraph[] {
  const paragraphs: TranscriptParagraph[] = [];
  for (const w of words) {
    const speaker = w.speaker || DEFAULT_SPEAKER;
    const last = paragraphs[paragraphs.length - 1];
    if (last && last.speaker === speaker) last.tokens.push(w.word ?? "");
    else paragraphs.push({ speaker, tokens: [w.word ?? ""], text: "" });
  }
  for (const p of paragraphs) p.text = p.tokens.join(" ");
  return paragraphs.length > 0 ? paragraphs : [{ speaker: DEFAULT_SPEAKER, tokens: words.map((w) => w.word ?? ""), text: "" }];
}

/**
 * Word i takes the start and end of anchored word i and keeps every other field; its origin becomes
 * "whisperx" when the anchored word was heard, unless the user typed it. Words past the anchored
 * list, or outside `only` (first and last index) when given, stay as they are.
 */
export function mergeAnchoredTimes(
  words: readonly EditorWord[],
  anchored: readonly Pick<AlignedWord, "start" | "end" | "tokenOrigin">[],
  only?: { first: number; last: number },
): EditorWord[] {
  return words.map((w, i) => {
    const a = anchored[i];
    if (!a || (only && (i < only.first || i > only.last))) return w;
    const heard = a.tokenOrigin === "whisperx" && w.tokenOrigin !== "user";
    return { ...w, start: a.start, end: a.end, ...(heard ? { tokenOrigin: "whisperx" as const } : {}) };
  });
}

/**
 * New times computed from `base` (as `retimed`, word for word) carried onto the list the page holds
 * now: each current word that is still a word of `base` (same text and times, matched in order)
 * takes its new times and origin; words typed, edited or moved since keep theirs.
 */
export function carryRetimedWords(base: readonly EditorWord[], retimed: readonly EditorWord[], current: readonly EditorWord[]): EditorWord[] {
  if (current === base) return retimed.slice();
  const places = new Map<string, number[]>();
  base.forEach((w, i) => {
    if (!retimed[i]) return;
    const key = wordKey(w);
    const list = places.get(key);
    if (list) list.push(i);
    else places.set(key, [i]);
  });
  return current.map((w) => {
    const i = places.get(wordKey(w))?.shift();
    if (i === undefined) return w;
    const r = retimed[i];
    const origin = r.tokenOrigin !== base[i].tokenOrigin && r.tokenOrigin !== undefined ? { tokenOrigin: r.tokenOrigin } : {};
    return { ...w, start: r.start, end: r.end, ...origin };
  });
}

export interface RealignInput {
  words: readonly EditorWord[];
  globalStartIndex: number;
  globalEndIndex: number;
  playheadSec: number;
  audioPath: string;
  durationSec: number;
  peaks?: PeaksLike | null;
  alignmentConfig?: TextAlignmentConfig;
}

export interface RealignResult {
  words: EditorWord[];
  match: AnchorMatch;
  asrWords: RecognisedWord[];
  window: AudioWindow;
  warnings: string[];
}

export async function realignSelectionToPlayhead(input: RealignInput): Promise<RealignResult> {
  const config = input.alignmentConfig ?? DEFAULT_TEXT_ALIGNMENT_CONFIG;
  const { words } = input;
  if (words.length === 0) throw new Error("No words to realign.");
  const lo = Math.max(0, Math.min(input.globalStartIndex, input.globalEndIndex));
  const hi = Math.min(words.length - 1, Math.max(input.globalStartIndex, input.globalEndIndex));
  if (hi < lo) throw new Error("Select at least one word in the transcript.");
  const selected = [];
  for (let i = lo; i <= hi; i += 1) {
    const token = words[i].word ?? "";
    if (!isSpeakerLabelToken(token)) selected.push({ token, importIndex: i });
  }
  if (selected.length < config.minMatchedTokens) throw new Error("Select at least two spoken words (speaker labels are ignored).");

  const window = realignWindow(input.playheadSec, input.durationSec, selected.length);
  const asrWords = await transcribeSegmentFromFile(input.audioPath, window.startSec, window.endSec);
  if (asrWords.length === 0) throw new Error("No speech detected around the playhead. Try pausing on the phrase and widening the audio window.");
  const match = findAnchorMatch(selected, asrWords, config);
  if (!match) {
    const heard = asrWords.slice(0, HEARD_PREVIEW_WORDS).map((w) => w.word).join(" ");
    throw new Error(`Could not match the selected text to audio at ${input.playheadSec.toFixed(1)}s. Heard: "${heard}". Try selecting more words or fixing spelling.`);
  }
  const warnings = match.confidence < LOW_CONFIDENCE ? [`Low match confidence (${Math.round(match.confidence * 100)}%). Review the preview before applying.`] : [];
  const anchored = buildAnchoredWords({
    tokens: words.map((w) => w.word ?? ""),
    paragraphs: speakerRunParagraphs(words),
    match,
    asrWords,
    closingMatch: null,
    durationSec: input.durationSec,
    peaks: input.peaks,
    config,
  });
  // the anchoring re-times the whole list around the match; only the selection takes its times
  return { words: mergeAnchoredTimes(words, anchored, { first: lo, last: hi }), match, asrWords, window, warnings };
}
