// "Transcribe slice & update anchor": recognise another stretch of a track, match the phrase (typed
// or heard) to it, and move the anchor and its words to where the phrase was heard.
import { findAnchorMatch, indexOpeningTokens } from "../../alignment/matching";
import { spokenTokensOfText } from "../../alignment/textParse";
import type { AnchorMatch, RecognisedWord } from "../../alignment/types";
import type { AudioWindow } from "../../alignment/windows";
import { type EditorWord, isFiniteNumber } from "../document/words";
import { anchorScope, type OpeningAnchor, rebindAnchorPhrase } from "./openingAnchors";

export interface AlternateSliceInput<W extends EditorWord> {
  audioPath: string;
  window: AudioWindow;
  words: readonly W[];
  anchor: OpeningAnchor;
  /** What the user typed, trimmed; null to take what was recognised. */
  userPhrase: string | null;
  transcribeSegment: (path: string, start: number, end: number) => Promise<RecognisedWord[]>;
}

export interface AlternateSliceResult<W extends EditorWord> {
  asrWords: RecognisedWord[];
  anchor: OpeningAnchor;
  words: W[];
  match: AnchorMatch;
  warnings: string[];
}

export async function reanchorFromAlternateSlice<W extends EditorWord>(input: AlternateSliceInput<W>): Promise<AlternateSliceResult<W>> {
  const asrWords = await input.transcribeSegment(input.audioPath, input.window.startSec, input.window.endSec);
  if (asrWords.length === 0) throw new Error("No speech detected in that audio slice. Try a different time range.");
  const tokens = input.userPhrase ? spokenTokensOfText(input.userPhrase) : asrWords.map((w) => w.word);
  if (tokens.length < 2) throw new Error("Type at least two words for the anchor phrase.");
  const scope = anchorScope(input.words, input.anchor).filter((p) => p.w.word.trim() !== "");
  const match = findAnchorMatch(
    indexOpeningTokens(
      scope.map((p) => p.w.word),
      tokens,
    ),
    asrWords,
  );
  if (!match) throw new Error("Could not match that phrase to the audio slice. Try different words or another time range.");
  const pairs = match.pairs.map((p) => ({ index: scope[p.importIndex].i, heard: asrWords[p.asrIndex] }));
  const first = pairs[0].heard;
  const last = pairs[pairs.length - 1].heard;
  const anchor: OpeningAnchor = {
    ...rebindAnchorPhrase(input.anchor, tokens.join(" "), input.words),
    wordIndices: pairs.map((p) => p.index),
    startSec: isFiniteNumber(first.start) ? first.start : input.window.startSec,
    endSec: isFiniteNumber(last.end) ? last.end : input.window.endSec,
    source: "alternate-slice",
  };
  let words = input.words as W[];
  for (const { index, heard } of pairs) {
    const word = words[index];
    const start = isFiniteNumber(heard.start) ? heard.start : word.start;
    const end = isFiniteNumber(heard.end) ? heard.end : word.end;
    if (start === word.start && end === word.end) continue;
    if (words === input.words) words = [...input.words];
    words[index] = { ...word, start, end };
  }
  return { asrWords, anchor, words, match, warnings: [] };
}
