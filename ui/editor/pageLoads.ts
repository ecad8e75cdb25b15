// The editor page's loads, each one async operation over the command client: the row, the TRM
// playback repair, the audio source, the mix and channel peaks, the speech scan on open and the
// start of a transcription (their writes of the row go through the row's owner, `RowWrites`).
// No React; the page decides when each runs.
import {
  type AudioChunkRow,
  computeAndSaveAllChannelPeaks,
  computeAndSaveWaveformPeaks,
  computeStitchedWaveformPeaksForMixChunks,
  ensureTrmPlaybackAssets,
  getTranscript,
  getUserSettings,
  getWaveformPeaks,
  saveWaveformPeaks,
  scanSpeechActivity,
  type Transcript,
  type WaveformPeaksDto,
} from "../client";
import { type ParsedActivityAnalysis, parsedActivityToJson, speechScanToParsedActivity } from "../common/activityAnalysis";
import { perfTrace } from "../common/perfTrace";
import { perTranscriptKey, readStored, SESSION_KEY_PREFIXES, writeStored } from "../common/storage";
import { createAudioLocationFromPath } from "../../pipeline/ts";
import { failureText } from "../common/failureText";
import { buildRecipeExecutionRequest } from "../zevuzoreduz/importRequests";
import { isTrmPath } from "../zevuzoreduz/listModel";
import { firstPlayableAudioPath } from "../zevuzoreduz/playableAudio";
import { runRecipe, yieldForTranscriptRecipeStart } from "../zevuzoreduz/recipeStart";
import { sourceAudioPathsOfTranscript } from "../zevuzoreduz/trmSequence";
import { getPlayableAudioUrl } from "./audio/playableAudioUrl";
import type { RowWrites } from "./document/rowWrites";
import {
  isValidPeaks,
  mixChunkSignature,
  type PageChannelFiles,
  peaksFitTimeline,
  positiveNumber,
  stitchedBinsPerChunk,
  waveformErrorText,
} from "./pageModel";

export const AUDIO_LOAD_ERROR = "Could not load audio for playback. Try Rebuild TRM audio, restore files, or open a .tavik package.";
export const AUDIO_RETRY_ERROR = "Could not resolve playable audio. Restore the media at its saved path, re-import with library copy, or use a .tavik package.";
const WAVEFORM_UNAVAILABLE = "Waveform unavailable for this file format";

/** Reads the row, again with `force` when the cache yields nothing. */
export async function loadEditorRow(id: string): Promise<Transcript | null> {
  const span = perfTrace.start("editor.getTranscript", { category: "ui", transcriptId: id });
  try {
    return (await getTranscript(id)) ?? (await getTranscript(id, { force: true }));
  } finally {
    span.end();
  }
}

export type TrmRepair = (transcriptId: string) => Promise<{ repaired: boolean; message: string }>;

/** The TRM playback repair of one page instance: each transcript is repaired at most once. */
export function createTrmRepair(): TrmRepair {
  const attempted = new Set<string>();
  return async (transcriptId) => {
    if (attempted.has(transcriptId)) return { repaired: false, message: "already attempted" };
    attempted.add(transcriptId);
    return ensureTrmPlaybackAssets(transcriptId);
  };
}

export interface AudioSourceInput {
  row: Transcript;
  mixChunks: readonly AudioChunkRow[];
  repair: TrmRepair;
  /** Reads the row with `force` and applies it; resolves to the applied row. */
  reloadRow: () => Promise<Transcript | null>;
}

const preferredPathOf = (mixChunks: readonly AudioChunkRow[]) => mixChunks[0]?.filePath;

/** The first playable URL without the package's audio, repairing TRM playback once when none. */
export async function resolveAudioSource({ row, mixChunks, repair, reloadRow }: AudioSourceInput): Promise<string | null> {
  const options = { preferredPath: preferredPathOf(mixChunks), deferTavikPackage: true };
  const url = await getPlayableAudioUrl(row, options);
  if (url || !(await repair(row.id)).repaired) return url;
  return getPlayableAudioUrl((await reloadRow()) ?? row, options);
}

/** The second pass, package audio allowed (the page runs it once the browser is idle). */
export const resolvePackageAudioSource = (row: Transcript, mixChunks: readonly AudioChunkRow[]) =>
  getPlayableAudioUrl(row, { preferredPath: preferredPathOf(mixChunks) });

/** The retry button: repair once, reread, resolve with package audio allowed. */
export async function retryAudioSource({ row, mixChunks, repair, reloadRow }: AudioSourceInput): Promise<string | null> {
  let latest = row;
  try {
    if ((await repair(row.id)).repaired) latest = (await reloadRow()) ?? row;
  } catch (error) {
    console.warn("[tavik:fe] TRM playback repair failed", error);
  }
  return resolvePackageAudioSource(latest, mixChunks);
}

export interface MixPeaksInput {
  id: string;
  row: Transcript;
  files: PageChannelFiles;
  mixChunks: readonly AudioChunkRow[];
  timelineSec: number;
  repair: TrmRepair;
  reloadRow: () => Promise<Transcript | null>;
}

export interface MixPeaksResult {
  peaks: WaveformPeaksDto | null;
  error: string | null;
}

const mixSignatureKey = (id: string) => perTranscriptKey(SESSION_KEY_PREFIXES.mixWavePaths, id);

async function stitchedPeaks({ id, mixChunks, timelineSec }: MixPeaksInput, stored: WaveformPeaksDto | null): Promise<WaveformPeaksDto | null> {
  const signature = mixChunkSignature(mixChunks);
  if (isValidPeaks(stored) && peaksFitTimeline(stored, timelineSec) && readStored("session", mixSignatureKey(id)) === signature) return stored;
  const label = `[tavik:waveform][fe] computeStitchedWaveformPeaksForMixChunks:${id}`;
  console.time(label);
  let computed: WaveformPeaksDto;
  try {
    computed = await computeStitchedWaveformPeaksForMixChunks(
      mixChunks.map((c) => c.filePath),
      0,
      stitchedBinsPerChunk(mixChunks.length),
    );
  } finally {
    console.timeEnd(label);
  }
  if (!computed?.min?.length) return null;
  const peaks = { bins: computed.bins, duration: computed.duration, min: computed.min, max: computed.max };
  try {
    await saveWaveformPeaks(id, peaks);
    writeStored("session", mixSignatureKey(id), signature);
  } catch (error) {
    console.warn("[tavik:fe] Failed to persist stitched chunk waveform peaks", error);
  }
  return peaks;
}

async function computedPeaks(id: string, path: string): Promise<MixPeaksResult> {
  try {
    return { peaks: await computeAndSaveWaveformPeaks(id, path, 4000), error: null };
  } catch (error) {
    return { peaks: null, error: waveformErrorText(error) };
  }
}

/** The mix peaks: stored when they still fit, else stitched over the chunks or computed from the file. */
export async function loadMixPeaks(input: MixPeaksInput): Promise<MixPeaksResult> {
  const span = perfTrace.start("editor.mixPeaks", { category: "ui", transcriptId: input.id });
  try {
    const stored = await getWaveformPeaks(input.id);
    if (input.mixChunks.length > 0) return { peaks: await stitchedPeaks(input, stored), error: null };
    if (isValidPeaks(stored) && peaksFitTimeline(stored, input.timelineSec)) return { peaks: stored, error: null };
    const playable = firstPlayableAudioPath(input.row);
    if (playable) return computedPeaks(input.id, playable);
    const { row, files } = input;
    if ([files.allMixPath, row.sourceFilePath, row.fileUrl].some((p) => typeof p === "string" && isTrmPath(p))) {
      const { repaired } = await input.repair(input.id);
      const latest = repaired ? ((await input.reloadRow()) ?? row) : row;
      const path = firstPlayableAudioPath(latest);
      if (path && !isTrmPath(path)) return computedPeaks(input.id, path);
    }
    return { peaks: null, error: null };
  } catch (error) {
    console.warn("[tavik:fe] mix peaks load failed", error);
    return { peaks: null, error: WAVEFORM_UNAVAILABLE };
  } finally {
    span.end();
  }
}

/**
 * Whether the channel peaks must be computed: the stored peaks decide, not where the files lie (a
 * package that binds its own copies of the files moves them, a restart forgets any note): a
 * channel without usable stored peaks, or with peaks of another length than the channel files'
 * recorded duration, is computed again.
 */
export function channelPeaksNeeded(files: PageChannelFiles, storedPeaks: Record<string, unknown> | null): boolean {
  const length = positiveNumber(files.totalDurationSec) ?? positiveNumber(files.duration) ?? 0;
  return files.channelPaths.some((_, i) => {
    const peaks = storedPeaks?.[String(i)];
    return !isValidPeaks(peaks) || !peaksFitTimeline(peaks, length);
  });
}

/** Computes and stores every channel's peaks, and reads them back with the heavy columns (the editor row never carries them). */
export async function computeChannelPeaks(id: string, files: PageChannelFiles, reloadHeavyColumns: () => Promise<unknown>): Promise<void> {
  const span = perfTrace.start("editor.channelPeaks", { category: "ui", transcriptId: id });
  try {
    await computeAndSaveAllChannelPeaks(id, files.channelPaths, 1500);
    await reloadHeavyColumns();
  } catch (error) {
    console.warn("Channel peaks compute failed:", error);
  } finally {
    span.end();
  }
}

/** An analysis with neither speech nor silence is worth a scan when the page opens. */
export const activityScanNeeded = (stored: ParsedActivityAnalysis | null) => !stored || (stored.speechSegments.length === 0 && stored.silencePeriods.length === 0);

export interface ActivityScan {
  analysis: ParsedActivityAnalysis;
  /** Why the scan could not be stored; the page uses it for the visit all the same. */
  saveError: string | null;
}

/** Scans the audio's speech and stores the result with the row; a refused save keeps the scan (the page's copy holds it). */
export async function scanActivity(path: string, writes: Pick<RowWrites, "activityAnalysis">): Promise<ActivityScan> {
  const analysis = speechScanToParsedActivity(await scanSpeechActivity(path));
  try {
    await writes.activityAnalysis(() => parsedActivityToJson(analysis));
    return { analysis, saveError: null };
  } catch (error) {
    console.warn("[activity] speech scan not saved", error);
    return { analysis, saveError: failureText(error, "the store refused it") };
  }
}

/**
 * Starts the default recipe on the transcript's recordings without waiting for it; the status
 * goes to PROCESSING first. A start that fails, or a run that fails without recording it, leaves
 * the row in ERROR with the cause (a failed start also reaches the caller). Resolves once the
 * row is read again.
 */
export async function startTranscription(
  row: Transcript,
  primaryAudioPath: string | undefined,
  writes: Pick<RowWrites, "status" | "failure">,
  reloadRow: () => Promise<unknown>,
): Promise<void> {
  const sources = sourceAudioPathsOfTranscript(row);
  const paths = sources.length > 0 ? sources : primaryAudioPath ? [primaryAudioPath] : [];
  if (paths.length === 0) return;
  await writes.status("PROCESSING");
  const failed = async (error: unknown) => {
    await writes.failure(failureText(error, "Failed to start transcription")).catch(() => undefined);
    await reloadRow().catch(() => undefined);
  };
  try {
    await yieldForTranscriptRecipeStart();
    const settings = await getUserSettings();
    const request = await buildRecipeExecutionRequest(settings?.defaultRecipeId || "standard-transcription", paths.map(createAudioLocationFromPath), row.id);
    runRecipe(request).catch((error: unknown) => {
      console.error("Setup transcription failed:", error);
      void failed(error);
    });
  } catch (error) {
    await failed(error);
    throw error;
  }
  await reloadRow();
}
