// The legacy sidecar beside an audio file: where it lies, reading it, and importing it (or a
// subtitle file) as a new transcript.
import {
  appendTranscriptTimingEvent,
  ensureTavikDocument,
  getFileSize,
  openTranscriptFromTavikPackage,
  processAudioFiles,
  readTavikDataFileRaw,
  readTextFile,
  type ReviewMetadataPatch,
  saveAudioChunks,
  saveWaveformPeaks,
  updateTranscriptActivityAnalysis,
  updateTranscriptChannelConfig,
  updateTranscriptChannelFiles,
  updateTranscriptChannelPeaks,
  updateTranscriptData,
  updateTranscriptOvertalkRegions,
  updateTranscriptParagraphs,
  updateTranscriptReviewMetadata,
  updateTranscriptWordCounts,
  updateZevuzoreduZtatus,
  updateZevuzoreduZtepResults,
} from "../client";
import { parseTavikDataFile, RecipeProvenanceRecordSchema, type TavikDataFile, type WordJson } from "../../pipeline/ts";
import { cuesToWords, parseSrtCues, parseVttCues } from "./subtitles";


/** "<folder>/<stem>.tavik" beside the audio file. */
export function getCoLocatedTavikDocumentPath(path: string): string {
  const normalised = path.replace(/\\/g, "/");
  const slash = normalised.lastIndexOf("/");
  const folder = slash < 0 ? "." : normalised.slice(0, slash);
  const name = normalised.slice(slash + 1);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return `${folder}/${stem}.tavik`;
}

/** The sidecar's text after validation; null when there is none. */
export async function readTavikDataFile(audioPath: string): Promise<string | null> {
  const text = await readTavikDataFileRaw(audioPath);
  if (text === null) return null;
  const checked = parseTavikDataFile(text);
  if (!checked.ok) throw new Error(`Invalid tavik sidecar: ${checked.error}`);
  return text;
}

function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function createTranscriptFor(audioPath: string): Promise<string> {
  return processAudioFiles({ files: [audioPath], metadata: { knownSpeakers: [] } });
}

async function writeWords(id: string, words: readonly WordJson[], status: string): Promise<void> {
  const text = words.map((w) => w.word).join(" ");
  await updateTranscriptData(id, text, JSON.stringify(words), text);
  await updateTranscriptWordCounts(id, words.length, words.length);
  await updateZevuzoreduZtatus(id, status);
}

async function quietly(work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch {
    // once the words are in, a missing extra is no reason to lose the import
  }
}

function provenanceOf(data: TavikDataFile, audioPath: string): unknown {
  if (data.recipeExecution) return data.recipeExecution.provenance;
  if (!data.recipeId) return null;
  const steps = data.stepResults ?? [];
  const record = {
    startedAt: data.updatedAt ?? new Date().toISOString(),
    requestedRecipeId: data.recipeId,
    executedRecipeId: data.recipeId,
    executedRecipeName: data.recipeId,
    customRecipe: false,
    sourceFiles: [{ path: audioPath, fileName: fileNameOf(audioPath), format: "unknown" }],
    trmFileCount: audioPath.toLowerCase().endsWith(".trm") ? 1 : 0,
    totalSourceFiles: 1,
    joinHint: null,
    overrideFlags: {},
    executedStepIds: steps.map((s) => s.stepId),
  };
  return RecipeProvenanceRecordSchema.parse(record);
}

export async function openTranscriptFromTavikDataFile(audioPath: string): Promise<string> {
  const text = await readTavikDataFileRaw(audioPath);
  if (text === null) throw new Error("No .tavik.json file found next to this audio file");
  const checked = parseTavikDataFile(text);
  if (!checked.ok) throw new Error(`Invalid tavik data file: ${checked.error}`);
  const data = checked.data;
  const words = data.words;
  const id = await createTranscriptFor(audioPath);
  await writeWords(id, words, data.status ?? "COMPLETED");

  if (data.paragraphs.length > 0) await updateTranscriptParagraphs(id, JSON.stringify(data.paragraphs));
  const review: ReviewMetadataPatch = {};
  if (data.scheduledStartAt) review.scheduledStartAt = data.scheduledStartAt;
  if (data.selectionHistory?.length) review.selectionHistoryJson = JSON.stringify(data.selectionHistory);
  if (data.checkpoints?.length) review.checkpointsJson = JSON.stringify(data.checkpoints);
  if (data.reviewerStatus) review.reviewerStatus = data.reviewerStatus;
  if (typeof data.progressPercent === "number") review.progressPercent = data.progressPercent;
  if (data.notesJson?.length) review.notesJson = JSON.stringify(data.notesJson);
  if (Object.keys(review).length > 0) await quietly(() => updateTranscriptReviewMetadata(id, review));
  if (data.stepResults?.length) await quietly(() => updateZevuzoreduZtepResults(id, JSON.stringify(data.stepResults)));
  if (data.recipeExecution?.steps?.length) {
    const steps = data.recipeExecution.steps;
    await quietly(() => updateZevuzoreduZtepResults(id, JSON.stringify(steps)));
  }
  const provenance = provenanceOf(data, audioPath);
  if (provenance) await quietly(() => appendTranscriptTimingEvent(id, { kind: "recipe.provenance", value: provenance }));
  if (data.channelFiles) await quietly(() => updateTranscriptChannelFiles(id, JSON.stringify(data.channelFiles)));
  if (data.channelConfig) await quietly(() => updateTranscriptChannelConfig(id, JSON.stringify(data.channelConfig)));
  if (data.activityAnalysis) await quietly(() => updateTranscriptActivityAnalysis(id, JSON.stringify(data.activityAnalysis)));
  if (data.overtalkRegions) await quietly(() => updateTranscriptOvertalkRegions(id, JSON.stringify(data.overtalkRegions)));
  if (data.audioChunks) await quietly(() => saveAudioChunks(id, data.audioChunks ?? []));
  const peaks = data.waveformPeaks;
  if (peaks && peaks.min.length > 0 && peaks.min.length === peaks.max.length) await quietly(() => saveWaveformPeaks(id, peaks));
  if (data.channelPeaks) await quietly(() => updateTranscriptChannelPeaks(id, JSON.stringify(data.channelPeaks)));
  await quietly(() => ensureTavikDocument(id));
  return id;
}

/** The package beside the audio when there is one, else its legacy sidecar. */
export async function openTranscriptFromAdjacentTavikDocument(audioPath: string): Promise<string> {
  try {
    const packagePath = getCoLocatedTavikDocumentPath(audioPath);
    await getFileSize(packagePath);
    return await openTranscriptFromTavikPackage(packagePath);
  } catch {
    return openTranscriptFromTavikDataFile(audioPath);
  }
}

export async function importWithSubtitles(audioPath: string, subtitlePath: string): Promise<string> {
  // read and parsed before the row exists: an unreadable file leaves no transcript behind
  const text = await readTextFile(subtitlePath);
  const cues = subtitlePath.toLowerCase().endsWith(".vtt") ? parseVttCues(text) : parseSrtCues(text);
  const id = await createTranscriptFor(audioPath);
  await writeWords(id, cuesToWords(cues), "COMPLETED");
  await quietly(() => ensureTavikDocument(id));
  return id;
}
