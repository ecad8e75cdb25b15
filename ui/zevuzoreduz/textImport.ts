// Importing a recording together with its typed transcript: the audio becomes a transcript, the
// text is timed against it and stored as its words, and the editor opens on it. When any step
// fails the same audio is opened listen-first with the text handed over for binding instead.
import {
  ensureTavikDocument,
  ffprobeAudio,
  getTranscript,
  getWaveformPeaks,
  processAudioFiles,
  updateTranscriptActivityAnalysis,
  updateTranscriptData,
  updateTranscriptParagraphs,
  updateTranscriptReviewMetadata,
  updateTranscriptWordCounts,
  updateZevuzoreduZtatus,
} from "../client";
import { alignTranscriptTextToAudio, loadActivityHint, readTranscriptTextFile } from "../alignment/align";
import { parseNotesJson } from "../alignment/notes";
import { parseTranscriptText } from "../alignment/textParse";
import type { PeaksLike } from "../alignment/types";
import { downsamplePeaks } from "../common/peakPooling";
import { buildAudioProcessingRequest } from "./importRequests";
import { emitZevuzoreduzRefresh, listenFirstTabLabel } from "./listening";
import type { TranscriptRouteState } from "./openTranscriptRoute";
import { firstPlayableAudioPath } from "./playableAudio";

const IMPORT_POLL_ATTEMPTS = 45;
const IMPORT_POLL_INTERVAL_MS = 400;
const IMPORT_PEAK_BINS = 3000;

export interface TextImportOutcome {
  transcriptId: string;
  warnings: string[];
  anchorMethod: string;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Asks the row up to 45 times, 400 ms apart, until `pick` finds what it looks for. */
async function pollTranscript<T>(transcriptId: string, pick: (row: Awaited<ReturnType<typeof getTranscript>>) => T | null): Promise<T | null> {
  for (let attempt = 0; attempt < IMPORT_POLL_ATTEMPTS; attempt += 1) {
    const found = pick(await getTranscript(transcriptId, { force: true }));
    if (found !== null) return found;
    if (attempt < IMPORT_POLL_ATTEMPTS - 1) await pause(IMPORT_POLL_INTERVAL_MS);
  }
  return null;
}

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;

/** @public */
export async function waitForPlayableAudioPath(transcriptId: string, fallbackPath: string): Promise<string> {
  const found = await pollTranscript(transcriptId, (row) => firstPlayableAudioPath(row) ?? (row?.fileUrl?.trim() || null));
  return found ?? fallbackPath;
}

/** @public */
export async function waitForTranscriptDuration(audioPath: string, transcriptId: string): Promise<number> {
  const stored = await pollTranscript(transcriptId, (row) => (positive(row?.duration) ? row.duration : null));
  if (stored !== null) return stored;
  try {
    const probe = (await ffprobeAudio(audioPath)) as { format?: { duration?: unknown }; duration?: unknown } | null;
    const duration = Number(probe?.format?.duration ?? probe?.duration);
    if (positive(duration)) return duration;
  } catch {
    // a failed probe ends as an unknown duration
  }
  throw new Error("Could not determine audio duration. Try again once processing finishes.");
}

export function isUsableWaveformPeaks(peaks: unknown): peaks is PeaksLike {
  if (!peaks || typeof peaks !== "object") return false;
  const { duration, min, max, bins } = peaks as Partial<PeaksLike>;
  if (!positive(duration) || !Array.isArray(min) || !Array.isArray(max)) return false;
  if (min.length !== max.length || min.length < 2) return false;
  return !(typeof bins === "number" && bins > 0) || min.length === bins;
}

export function reducePeaksForAlignment(peaks: PeaksLike, maxBins = IMPORT_PEAK_BINS): { duration: number; min: number[]; max: number[] } {
  const reduced = downsamplePeaks(peaks.min, peaks.max, maxBins);
  return { duration: peaks.duration, min: Array.from(reduced.min), max: Array.from(reduced.max) };
}

export async function loadImportPeaks(transcriptId: string): Promise<{ duration: number; min: number[]; max: number[] } | null> {
  try {
    const peaks = await getWaveformPeaks(transcriptId);
    return isUsableWaveformPeaks(peaks) ? reducePeaksForAlignment(peaks) : null;
  } catch {
    return null;
  }
}

export interface TextImportFacts {
  textPath: string;
  anchorMethod: string;
  warnings: string[];
  uncertainties: unknown[];
  audioPathCount: number;
  speakers: string[];
  segmentManifestJson?: string | null;
  vadMethod?: string | null;
}

export function buildTextImportNotes(existingNotesText: string | null | undefined, facts: TextImportFacts): string {
  const notes = parseNotesJson(existingNotesText);
  notes.textImport = {
    textPath: facts.textPath,
    anchorMethod: facts.anchorMethod,
    warnings: facts.warnings,
    importedAt: new Date().toISOString(),
    audioPathCount: facts.audioPathCount,
    speakers: facts.speakers,
    uncertainties: facts.uncertainties,
    vadMethod: facts.vadMethod ?? null,
  };
  if (facts.segmentManifestJson) {
    try {
      notes.trmSegmentManifest = JSON.parse(facts.segmentManifestJson);
    } catch {
      // a manifest that does not parse is left out
    }
  }
  return JSON.stringify(notes);
}

const intakeRequest = (audioPaths: readonly string[]) =>
  buildAudioProcessingRequest(audioPaths, { copySourceAudioToLibrary: true, skipTrmBackgroundSplit: audioPaths.length === 1 });

export async function importAudioWithTranscriptText(audioPaths: string[], textPath: string): Promise<TextImportOutcome> {
  if (audioPaths.length === 0) throw new Error("At least one audio file is required.");
  const text = await readTranscriptTextFile(textPath);
  if (!text?.trim()) throw new Error("The transcript text file is empty or could not be read.");
  const parse = parseTranscriptText(text);
  if (parse.tokens.length === 0) throw new Error("No words found in the transcript text file.");

  const request = await intakeRequest(audioPaths);
  request.metadata = { ...request.metadata, knownSpeakers: parse.speakers };
  const transcriptId = await processAudioFiles(request);
  const audioPath = await waitForPlayableAudioPath(transcriptId, request.files[0]);
  const [durationSec, activityHint, peaks] = await Promise.all([
    waitForTranscriptDuration(audioPath, transcriptId),
    loadActivityHint(audioPath),
    loadImportPeaks(transcriptId),
  ]);
  const alignment = await alignTranscriptTextToAudio({
    audioPath,
    tokens: parse.tokens,
    paragraphs: parse.paragraphs,
    durationSec,
    peaks,
    activityHint,
  });

  const joined = alignment.words.map((w) => w.word).join(" ");
  await updateTranscriptData(transcriptId, joined, JSON.stringify(alignment.words), joined);
  await updateTranscriptWordCounts(transcriptId, alignment.words.length, alignment.words.length);
  if (parse.paragraphs.length > 0) await updateTranscriptParagraphs(transcriptId, JSON.stringify(parse.paragraphs));
  await updateZevuzoreduZtatus(transcriptId, "COMPLETED");
  const hint = alignment.activityHint;
  if (hint) {
    const activity = {
      firstSpeechStart: hint.firstSpeechStart ?? 0,
      activityIntervals: hint.activityIntervals ?? [],
      silencePeriods: hint.silencePeriods ?? [],
      scanMethod: hint.scanMethod,
    };
    await updateTranscriptActivityAnalysis(transcriptId, JSON.stringify(activity)).catch(() => {});
  }
  const notesJson = buildTextImportNotes(null, {
    textPath,
    anchorMethod: alignment.anchorMethod,
    warnings: alignment.warnings,
    uncertainties: alignment.uncertainties,
    audioPathCount: request.files.length,
    speakers: parse.speakers,
    segmentManifestJson: request.sourceSegmentManifestJson,
    vadMethod: hint?.scanMethod,
  });
  await updateTranscriptReviewMetadata(transcriptId, { notesJson });
  await ensureTavikDocument(transcriptId).catch(() => {});
  return { transcriptId, warnings: alignment.warnings, anchorMethod: alignment.anchorMethod };
}

interface ListenFirstWithText {
  transcriptId: string;
  navigateState: { audioFirstSetup: true; pendingTextPath: string; tabLabel: string };
}

/** @public */
export async function importListenFirstWithText(audioPaths: string[], textPath: string): Promise<ListenFirstWithText> {
  const request = await intakeRequest(audioPaths);
  const transcriptId = await processAudioFiles(request);
  return { transcriptId, navigateState: { audioFirstSetup: true, pendingTextPath: textPath, tabLabel: listenFirstTabLabel(request) } };
}

export interface TextImportHooks {
  /** Opens the transcript in the editor (`openTranscriptRoute` with the caller's router). */
  openTranscript: (transcriptId: string, state?: TranscriptRouteState) => Promise<void>;
  onImportStart?: () => void;
  onImportEnd?: () => void;
}

/** The whole import with its listen-first fallback; only the fallback's own failure is thrown. */
export async function runTranscriptTextImport(audioPaths: string[], textPath: string, hooks: TextImportHooks): Promise<void> {
  hooks.onImportStart?.();
  try {
    try {
      const outcome = await importAudioWithTranscriptText(audioPaths, textPath);
      emitZevuzoreduzRefresh();
      await hooks.openTranscript(outcome.transcriptId);
      if (outcome.warnings.length > 0) console.warn("[text-import]", outcome.warnings);
    } catch (error) {
      console.error("Transcript text import failed; opening listen-first fallback", error);
      try {
        const fallback = await importListenFirstWithText(audioPaths, textPath);
        emitZevuzoreduzRefresh();
        await hooks.openTranscript(fallback.transcriptId, fallback.navigateState);
      } catch (fallbackError) {
        console.error("Listen-first fallback also failed", fallbackError);
        throw fallbackError;
      }
    }
  } finally {
    hooks.onImportEnd?.();
  }
}
