// One run of a recipe on this thread (the interface's or the recipe worker's): chooses the recipe
// actually run, runs the engine with the desktop-metadata sink, keeps the row current while steps
// finish, and writes the words, counts, status, ledger or error.
import {
  appendTranscriptTimingEvent,
  enqueueWaveformPeaksForTranscript,
  fillMissingTranscriptDuration,
  getReplicatePrediction,
  getTranscript,
  recordTranscriptFailure,
  syncTavikDocumentNow,
  updateTranscriptData,
  updateTranscriptWordCounts,
  updateZevuzoreduZtatus,
  updateZevuzoreduZtepResults,
} from "../../../ui/client";
import { auditTranscriptPlaybackRow, logMultiTrmDiag } from "../../../ui/common/multiTrmDurationDiag";
import { canSyncTavikDocument } from "../../../ui/common/sidecarPath";
import { RecipeEngine } from "../engine/recipeEngine";
import { setRecipeFfmpegGoldenDirect } from "../invoke/recipeFfmpeg";
import type { AudioLocation, Recipe, RecipeExecutionResult, StepExecutionResult, WordJson } from "../model/records";
import { createBuiltInRecipes } from "../recipes/builtInRecipes";
import { persistTranscriptUsageFromRecipe } from "../usage/ledger";
import { usageTraceLog } from "../usage/trace";
import { appendMilestone, createDesktopMetadataSink, wordsText } from "./desktopMetadataSink";
import { buildProvenance, chooseRecipe, type RunRequest } from "./recipeChoice";
import { createStepResultFlush } from "./stepResultFlush";


const TAG = "[tavik:recipe]";
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const isFields = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

const fetchPredictionForCost = async (predictionId: string) => {
  try {
    const p = await getReplicatePrediction(predictionId);
    return { usage: p.usage, metrics: p.metrics, requestId: typeof p.requestId === "string" ? p.requestId : null };
  } catch {
    return null;
  }
};

/** The run on this thread (or in the worker): golden-direct mode is set for it and always reset. */
export async function runRecipeCore(request: RunRequest, input: AudioLocation[]): Promise<RecipeExecutionResult> {
  const golden = request.goldenMode === true;
  setRecipeFfmpegGoldenDirect(golden);
  if (golden) console.log("[golden] recipe ffmpeg → direct invoke (no job queue)");
  try {
    return await runChosenRecipe(request, input, golden);
  } finally {
    setRecipeFfmpegGoldenDirect(false);
  }
}

async function runChosenRecipe(request: RunRequest, input: AudioLocation[], golden: boolean): Promise<RecipeExecutionResult> {
  const transcriptId = request.executionId ?? "";
  const choice = chooseRecipe(request, input);
  if (choice.forceStandardForTrm) console.log(`${TAG} TRM input with ${request.recipeId} → running standard-transcription (4ch split + mix + channel analysis)`);
  if (choice.forceStandardForGenericAudio) {
    console.log(`${TAG} Non-TRM audio with ${request.recipeId} (legacy trm-4ch-split) → running standard-transcription (generic audio branch)`);
  }
  const builtIns = createBuiltInRecipes();
  const recipe: Recipe = typeof choice.recipe === "string" ? (builtIns.find((r) => r.id === choice.recipe) as Recipe) : choice.recipe;
  console.log("🧪 Registering recipe:", recipe.id);
  console.log("🧪 Recipe steps:", recipe.steps.map((s) => `${s.name} (${s.inputType} -> ${s.outputType})`));
  usageTraceLog("execute_recipe", "starting recipe engine", { recipeId: recipe.id, recipeName: recipe.name, requestedRecipeId: request.recipeId, sourceFileCount: input.length }, { transcriptId });

  const engine = new RecipeEngine();
  for (const builtIn of builtIns) engine.registerRecipe(builtIn);
  engine.registerRecipe(recipe);
  engine.registerMetadataSink(createDesktopMetadataSink());

  const provenance = buildProvenance(request, input, choice, recipe);
  try {
    await appendTranscriptTimingEvent(transcriptId, { kind: "recipe.provenance", value: provenance });
  } catch {
    console.warn(`${TAG} provenance timing event skipped`);
  }
  const metadata = { ...(isFields(request.metadata) ? request.metadata : {}), tavikRecipeProvenance: provenance };

  const flush = createStepResultFlush(transcriptId, { golden });
  let result: RecipeExecutionResult;
  try {
    result = await engine.executeRecipe(recipe.id, input, {
      executionId: transcriptId,
      metadata,
      fetchReplicatePredictionForCost: fetchPredictionForCost,
      progressCallback: (status) => void updateZevuzoreduZtatus(transcriptId, status).catch((error) => console.error("Failed to update transcript status", error)),
      stepResultCallback: (results) => flush.report(results),
    });
  } finally {
    await flush.flush();
  }

  if (result.success && Array.isArray(result.data)) await recordSuccess(transcriptId, recipe.id, result, input, golden);
  else await recordFailure(transcriptId, recipe.id, result);
  return { ...result, logs: result.logs.map((entry) => ({ ...entry, timestamp: new Date(entry.timestamp).toISOString() })) };
}

/**
 * The run's results, then COMPLETED. A result that cannot be stored ends the row in ERROR with the
 * store's text (the progress may already have shown COMPLETED), and the run fails with it.
 */
async function recordSuccess(id: string, recipeId: string, result: RecipeExecutionResult, input: AudioLocation[], golden: boolean): Promise<void> {
  const words = result.data as WordJson[];
  try {
    await updateZevuzoreduZtepResults(id, JSON.stringify(result.stepResults));
    try {
      await persistTranscriptUsageFromRecipe(id, result.stepResults, { recipeId, executionId: result.executionId });
    } catch (error) {
      usageTraceLog("persist_recipe", "AI usage ledger update failed after successful recipe", { error: errorText(error) }, { transcriptId: id });
    }
    const text = wordsText(words);
    await updateTranscriptData(id, text, JSON.stringify(words), text);
    await updateTranscriptWordCounts(id, words.length, words.length).catch((error) => console.error("Failed to update transcript word counts", error));
    await updateZevuzoreduZtatus(id, "COMPLETED");
  } catch (error) {
    const message = `Saving the results failed: ${errorText(error)}`;
    await recordTranscriptFailure(id, message);
    throw new Error(message);
  }
  const row = await readBack(id, result.stepResults, input, words).catch(() => null);
  await appendMilestone(id, "recipe.completed");
  if (golden) return;
  await enqueueWaveformPeaksForTranscript(id, null).catch((error) => console.warn(`${TAG} onRecipeComplete enqueueWaveformPeaks failed`, error));
  try {
    const current = row ?? (await getTranscript(id, { force: true }));
    // sent within the run: in the worker a timer would fire after the run's bridge is gone
    if (canSyncTavikDocument(current, id)) await syncTavikDocumentNow(id);
  } catch (error) {
    console.warn(`${TAG} post-recipe .tavik sync schedule failed`, error);
  }
}

/** Fills a missing duration, reads the row back for the diagnostics, and flags a one-speaker TRM run. */
async function readBack(id: string, stepResults: StepExecutionResult[], input: AudioLocation[], words: WordJson[]) {
  const first = await getTranscript(id, { force: true });
  await fillMissingTranscriptDuration(id, first, stepResults);
  // the full row: the diagnostics read heavy columns (the channel volume data) that the editor row leaves out
  const row = await getTranscript(id, { force: true, full: true });
  auditTranscriptPlaybackRow("recipe-complete-readback", row);
  const speakers = [...new Set(words.map((w) => w.speaker).filter((s): s is string => typeof s === "string" && s !== ""))];
  if (input.some((l) => l.filePath.toLowerCase().endsWith(".trm")) && speakers.length <= 1) {
    const channels = [...new Set(words.map((w) => w.channel).filter((c) => c !== undefined))];
    const assignment = stepResults.find((r) => r.stepId === "channel-based-speaker-assignment")?.metadata as Record<string, unknown> | undefined;
    logMultiTrmDiag("speaker-assignment-suspect", {
      transcriptId: id,
      speakerCount: speakers.length,
      speakerSamples: speakers.slice(0, 5),
      channelCount: channels.length,
      channelSamples: channels.slice(0, 5),
      hasChannelVolumeData: Boolean((row as { channelVolumeData?: unknown } | null)?.channelVolumeData),
      skipped: assignment?.skipped,
      reason: assignment?.reason,
      speakerDistribution: assignment?.speakerDistribution,
    });
  }
  return row;
}

async function recordFailure(id: string, recipeId: string, result: RecipeExecutionResult): Promise<void> {
  try {
    await updateZevuzoreduZtepResults(id, JSON.stringify(result.stepResults ?? []));
    await persistTranscriptUsageFromRecipe(id, result.stepResults, { recipeId, executionId: result.executionId });
  } catch (error) {
    usageTraceLog("persist_recipe", "AI usage ledger update failed after failed recipe", { error: errorText(error) }, { transcriptId: id });
  }
  await recordTranscriptFailure(id, result.error || result.stepResults?.find((r) => !r.success)?.error || "Processing failed");
}
