// The alignment drift check: the stored opening anchors, else the transcript's opening (and, for a
// long transcript, closing) phrase, looked for in the audio; a stored time more than 0.4 s from
// where the phrase is heard is drift. It never fails: a failing command ends it without drift.
import { detectFirstSpeechStart, type Transcript } from "../../client";
import { LOCAL_KEY_PREFIXES, perTranscriptKey, readStoredJson, writeStoredJson } from "../../common/storage";
import { anchorWithTranscription } from "../../alignment/align";
import { findAnchorMatch, indexClosingTokens, indexOpeningTokens } from "../../alignment/matching";
import { parseNotesJson } from "../../alignment/notes";
import { closingTokens, countSpokenTokens, openingTokens, spokenTokensOfText, usesClosingAnchor } from "../../alignment/textParse";
import { transcribeSegmentFromFile } from "../../alignment/transcription";
import type { AnchorMatch, PeaksLike, RecognisedWord, TranscriptParagraph } from "../../alignment/types";
import { type AudioWindow, endWindow, openingWindow } from "../../alignment/windows";
import type { AlignmentDriftRecord } from "../audio/alignmentDrift";
import { isFiniteNumber, type EditorWord } from "../document/words";
import { lastStepMetadata, parseStepArray } from "../review/reviewIssues";
import { mergeAnchoredTimes } from "./realignSelection";

const DRIFT_THRESHOLD_SEC = 0.4;
const SPEECH_START_TOLERANCE_SEC = 1;
const ANCHOR_TOKENS = 10;
const MIN_ANCHOR_PHRASE_TOKENS = 2;
/** At this timing-QA score the stored timings are trusted and no check runs. */
const TRUSTED_TIMING_QA_SCORE = 95;

/** A confirmed opening anchor as the notes store it. */
export interface StoredOpeningAnchor {
  channelIndex: number | null;
  phrase: string;
  startSec: number;
  endSec: number;
  wordIndices?: number[];
}

export interface DriftProbe {
  tokens: string[];
  openingTokens: string[];
  closingTokens: string[];
  startWindow: AudioWindow;
  endWindow: AudioWindow;
  paragraphs: TranscriptParagraph[];
}

export interface AlignmentDrift extends DriftProbe, AlignmentDriftRecord {
  hasDrift: boolean;
  reason?: string;
  openingDeltaSec?: number;
  closingDeltaSec?: number;
  openingMatch?: AnchorMatch | null;
  closingMatch?: AnchorMatch | null;
  /** Recognition gave nothing to compare with (it failed, or heard no words): no answer to keep. */
  unheard?: true;
}

export function buildDriftProbe(words: readonly EditorWord[], durationSec: number, firstSpeechStart?: number): DriftProbe {
  const tokens = words.map((w) => w.word ?? "");
  return {
    tokens,
    openingTokens: openingTokens(tokens, ANCHOR_TOKENS),
    closingTokens: usesClosingAnchor(countSpokenTokens(tokens)) ? closingTokens(tokens, ANCHOR_TOKENS) : [],
    startWindow: openingWindow(durationSec, firstSpeechStart === undefined ? null : { firstSpeechStart }),
    endWindow: endWindow(durationSec),
    paragraphs: [{ speaker: "Transcript", tokens, text: tokens.join(" ") }],
  };
}

/** The anchors of the notes' confirmed opening anchors that carry a phrase and times. */
export function storedOpeningAnchors(notesJson: string | null | undefined): StoredOpeningAnchor[] {
  const stored = parseNotesJson(notesJson).openingAnchors as { anchors?: unknown } | undefined;
  if (!stored || !Array.isArray(stored.anchors)) return [];
  return stored.anchors.flatMap((a) => {
    const e = a as Partial<StoredOpeningAnchor> | null;
    if (!e || typeof e.phrase !== "string" || !isFiniteNumber(e.startSec) || !isFiniteNumber(e.endSec)) return [];
    const channelIndex = Number.isInteger(e.channelIndex) ? (e.channelIndex as number) : null;
    const wordIndices = Array.isArray(e.wordIndices) ? e.wordIndices.filter((i): i is number => Number.isInteger(i)) : undefined;
    return [{ channelIndex, phrase: e.phrase, startSec: e.startSec, endSec: e.endSec, wordIndices }];
  });
}

const startAt = (words: readonly { start?: number }[], index: number | undefined) => {
  const start = index === undefined ? undefined : words[index]?.start;
  return isFiniteNumber(start) ? start : undefined;
};

async function heard(path: string, window: AudioWindow): Promise<RecognisedWord[]> {
  try {
    return await transcribeSegmentFromFile(path, window.startSec, window.endSec);
  } catch {
    return [];
  }
}

export interface DriftCheckInput {
  audioPath: string;
  words: readonly EditorWord[];
  durationSec: number;
  storedAnchors?: readonly StoredOpeningAnchor[];
  /** Channel files by channel index. */
  channelPaths?: readonly (string | null | undefined)[];
}

/** The first stored anchor heard off its stored time; undefined when every anchor was skipped or sits right. */
async function storedAnchorDrift(input: DriftCheckInput): Promise<Omit<AlignmentDrift, keyof DriftProbe> | undefined> {
  for (const anchor of input.storedAnchors ?? []) {
    const phrase = spokenTokensOfText(anchor.phrase);
    if (phrase.length < MIN_ANCHOR_PHRASE_TOKENS) continue;
    const channel = anchor.channelIndex;
    const channelPath = channel === null ? undefined : input.channelPaths?.[channel];
    const path = channelPath || input.audioPath;
    const startSec = Math.max(0, anchor.startSec - 2);
    const asr = await heard(path, { startSec, endSec: Math.min(input.durationSec, Math.max(startSec + 5, anchor.endSec + 2)) });
    if (asr.length === 0) continue;
    const own = channel === null ? input.words : input.words.filter((w) => w.channel === channel);
    const match = findAnchorMatch(indexOpeningTokens(own.map((w) => w.word ?? ""), phrase), asr);
    const label = channel === null ? "Opening" : `Channel ${channel + 1}`;
    if (!match) return { hasDrift: true, reason: `${channel === null ? "Opening" : `Channel ${channel + 1} opening`} phrase did not match audio.` };
    const stored = startAt(input.words, anchor.wordIndices?.[0]) ?? startAt(own, match.firstImportIndex) ?? anchor.startSec;
    const delta = Math.abs(stored - match.anchorStartSec);
    if (delta > DRIFT_THRESHOLD_SEC) {
      return { hasDrift: true, openingDeltaSec: delta, openingMatch: match, reason: `${label} anchor is ${delta.toFixed(1)}s off.` };
    }
  }
  return undefined;
}

export async function detectAlignmentDrift(input: DriftCheckInput): Promise<AlignmentDrift> {
  const fromAnchors = await storedAnchorDrift(input);
  if (fromAnchors) return { ...buildDriftProbe(input.words, input.durationSec), ...fromAnchors };

  let firstSpeechStart: number | undefined;
  try {
    firstSpeechStart = (await detectFirstSpeechStart(input.audioPath)).firstSpeechStart;
  } catch {
    firstSpeechStart = undefined;
  }
  const probe = buildDriftProbe(input.words, input.durationSec, firstSpeechStart);
  const none: AlignmentDrift = { ...probe, hasDrift: false, unheard: true };
  let startWords: RecognisedWord[];
  let endWords: RecognisedWord[];
  try {
    [startWords, endWords] = await Promise.all([
      transcribeSegmentFromFile(input.audioPath, probe.startWindow.startSec, probe.startWindow.endSec),
      probe.closingTokens.length > 0 ? transcribeSegmentFromFile(input.audioPath, probe.endWindow.startSec, probe.endWindow.endSec) : Promise.resolve([]),
    ]);
  } catch {
    return none;
  }
  if (startWords.length === 0) return none;

  const openingMatch = findAnchorMatch(indexOpeningTokens(probe.tokens, probe.openingTokens), startWords);
  const closingMatch = probe.closingTokens.length > 0 && endWords.length > 0 ? findAnchorMatch(indexClosingTokens(probe.tokens, probe.closingTokens), endWords) : null;
  if (!openingMatch) return { ...probe, hasDrift: true, reason: "Opening phrase did not match audio.", openingMatch, closingMatch };
  const deltaOf = (match: AnchorMatch) => Math.abs((startAt(input.words, match.firstImportIndex) ?? 0) - match.anchorStartSec);
  const openingDeltaSec = deltaOf(openingMatch);
  const found = { ...probe, openingDeltaSec, openingMatch, closingMatch };
  if (openingDeltaSec > DRIFT_THRESHOLD_SEC) return { ...found, hasDrift: true, reason: `Opening anchor is ${openingDeltaSec.toFixed(1)}s off.` };
  if (closingMatch) {
    const closingDeltaSec = deltaOf(closingMatch);
    if (closingDeltaSec > DRIFT_THRESHOLD_SEC) return { ...found, hasDrift: true, closingDeltaSec, reason: `Closing anchor is ${closingDeltaSec.toFixed(1)}s off.` };
  }
  const firstWord = input.words.find((w) => (w.word ?? "").trim() !== "" && isFiniteNumber(w.start));
  if (firstWord && firstSpeechStart !== undefined && firstWord.start < firstSpeechStart - SPEECH_START_TOLERANCE_SEC) {
    return { ...found, hasDrift: true, openingDeltaSec: firstSpeechStart - firstWord.start, reason: "First word starts before detected speech." };
  }
  return { ...found, hasDrift: false };
}

// ---- one check per transcript ----
// Recognition is paid for: the check's answer is kept per transcript with what it depends on (the
// audio, its duration, the stored anchors, the words and times the probes compare), and an open
// with all of that unchanged takes the kept answer instead of sending the audio again.

/** Words at each end of the list whose text and times the probes compare. */
const SIGNATURE_EDGE_WORDS = 40;

interface KeptDriftAnswer extends AlignmentDriftRecord {
  signature: string;
  closingDeltaSec?: number;
  startWindow: AudioWindow;
  endWindow: AudioWindow;
}

/** What the check's answer depends on, as one short text (FNV-1a of its parts). */
function driftCheckSignature(input: DriftCheckInput): string {
  const words = input.words;
  const anchored = new Set((input.storedAnchors ?? []).flatMap((a) => a.wordIndices?.slice(0, 1) ?? []));
  const compared = words.flatMap((w, i) => (i < SIGNATURE_EDGE_WORDS || i >= words.length - SIGNATURE_EDGE_WORDS || anchored.has(i) ? [[i, w.word, w.start, w.channel ?? null]] : []));
  const text = JSON.stringify([input.audioPath, Math.round(input.durationSec * 10), input.channelPaths ?? [], input.storedAnchors ?? [], words.length, compared]);
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
  return `${text.length}:${hash.toString(16)}`;
}

const keptAnswerKey = (transcriptId: string) => perTranscriptKey(LOCAL_KEY_PREFIXES.alignmentDriftAnswer, transcriptId);
const isKeptAnswer = (value: unknown): value is KeptDriftAnswer =>
  typeof value === "object" && value !== null && typeof (value as KeptDriftAnswer).signature === "string" && typeof (value as KeptDriftAnswer).startWindow === "object";

/**
 * The drift of the transcript's words: the answer kept for the same inputs, else a new check whose
 * answer is kept (unless recognition gave nothing to compare with, so a later open asks again).
 */
export async function detectAlignmentDriftOnce(transcriptId: string, input: DriftCheckInput): Promise<AlignmentDrift> {
  const signature = driftCheckSignature(input);
  const kept = readStoredJson<KeptDriftAnswer | null>("local", keptAnswerKey(transcriptId), null, isKeptAnswer);
  if (kept && kept.signature === signature) {
    const { signature: _signature, ...answer } = kept;
    return { ...buildDriftProbe(input.words, input.durationSec), ...answer, hasDrift: answer.hasDrift === true };
  }
  const drift = await detectAlignmentDrift(input);
  if (!drift.unheard) {
    const { hasDrift, reason, openingDeltaSec, closingDeltaSec, startWindow, endWindow } = drift;
    writeStoredJson("local", keptAnswerKey(transcriptId), { signature, hasDrift, reason, openingDeltaSec, closingDeltaSec, startWindow, endWindow } satisfies KeptDriftAnswer);
  }
  return drift;
}

export interface DriftCheckRow {
  row: Pick<Transcript, "status" | "stepResults"> | null;
  dismissed: boolean;
}

/** The check runs unless dismissed, while work runs on the row, or when the last timing QA scored 95 or more. */
export function driftCheckWanted({ row, dismissed }: DriftCheckRow): boolean {
  if (!row || dismissed) return false;
  const status = String(row.status ?? "").toUpperCase();
  if (status === "AUDIO_ONLY" || status === "PROCESSING") return false;
  const score = lastStepMetadata(parseStepArray(row.stepResults), "word-timing-qa")?.timingQaScore;
  return !(isFiniteNumber(score) && score >= TRUSTED_TIMING_QA_SCORE);
}

/** "Re-align now": the probe anchored by recognition, its times carried onto the current words by index. */
export async function realignFromDrift(drift: DriftProbe, input: { audioPath: string; words: readonly EditorWord[]; durationSec: number; peaks?: PeaksLike | null }): Promise<EditorWord[]> {
  const anchored = await anchorWithTranscription({
    audioPath: input.audioPath,
    tokens: drift.tokens,
    paragraphs: drift.paragraphs,
    openingTokens: drift.openingTokens,
    closingTokens: drift.closingTokens,
    startWindow: drift.startWindow,
    endWindow: drift.endWindow,
    durationSec: input.durationSec,
    peaks: input.peaks,
    matchClosing: drift.closingTokens.length > 0,
  });
  return mergeAnchoredTimes(input.words, anchored.words);
}
