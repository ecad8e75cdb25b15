// The two requests every import builds: the core's intake request and the recipe run request,
// with the rule that several TRM recordings always go through the standard pipeline and the
// facts of the recordings' FLS log in the run's metadata.
import { type AudioProcessingRequest, type FlsMetadata, getSavedRecipe, parseSavedRecipeSettingsId } from "../client";
import type { AudioLocation, Recipe } from "../../pipeline/ts";
import type { RecipeBuilderRow } from "../../pipeline/ts/recipes/recipeBuilder";
import { yieldForTranscriptRecipeStart } from "./recipeStart";
import { hearingLogMetadata } from "./hearingLog";
import { filterAudioPaths } from "./importSelection";
import { isTrmPath } from "./listModel";
import { orderTrmPathsByRecordingTime, planTrmJoin } from "./trmSequence";

/** @public */
export const RECIPE_CHOICES = [
  { id: "standard-transcription", label: "Standard transcription", description: "TRM 4-channel split, activity scanning, and multi-channel controls" },
  { id: "default-transcription", label: "Default transcription", description: "Convert audio to MP3 and transcribe with WhisperX" },
  { id: "full-context-transcription", label: "Full context transcription", description: "Extended context pipeline for long-form audio" },
] as const;

/**
 * The list the settings and recipes pages offer: the same entries under their own name.
 * @alias
 * @public
 */
export const BUILT_IN_RECIPE_CHOICES = RECIPE_CHOICES;

/** @public */
export const BUILTIN_RECIPE_IDS = new Set<string>(RECIPE_CHOICES.map((c) => c.id));
const STANDARD_RECIPE_ID = "standard-transcription";

/** Before heavy work: the closed dialog or the overlay is painted first. */
export const waitForNextPaint = yieldForTranscriptRecipeStart;

export interface AudioRequestOptions {
  orderedAudioPaths?: string[];
  copySourceAudioToLibrary?: boolean;
  skipTrmBackgroundSplit?: boolean;
  scheduledStartAt?: string;
  sourceSegmentManifestJson?: string;
}

export async function buildAudioProcessingRequest(paths: readonly string[], options: AudioRequestOptions = {}): Promise<AudioProcessingRequest> {
  let files = options.orderedAudioPaths?.length ? [...options.orderedAudioPaths] : orderTrmPathsByRecordingTime(filterAudioPaths(paths));
  let displayFilename: string | undefined;
  let scheduledStartAt = options.scheduledStartAt;
  let manifest = options.sourceSegmentManifestJson;
  if (files.filter(isTrmPath).length > 1 && !manifest) {
    const plan = await planTrmJoin(files);
    files = plan.orderedPaths;
    displayFilename = plan.displayFilename;
    scheduledStartAt = scheduledStartAt ?? plan.scheduledStartAt ?? undefined;
    manifest = plan.sourceSegmentManifestJson;
  }
  const request: AudioProcessingRequest = {
    files,
    metadata: { knownSpeakers: [] },
    copySourceAudioToLibrary: options.copySourceAudioToLibrary ?? false,
    skipTrmBackgroundSplit: options.skipTrmBackgroundSplit ?? false,
  };
  if (displayFilename !== undefined) request.displayFilename = displayFilename;
  if (scheduledStartAt) request.scheduledStartAt = scheduledStartAt;
  if (manifest) request.sourceSegmentManifestJson = manifest;
  return request;
}

export interface ResolvedRecipe {
  recipeId: string;
  overridden: boolean;
  trmFileCount: number;
  reason: string | null;
}

export function resolveRecipeForUpload(requestedRecipeId: string | null | undefined, paths: readonly string[]): ResolvedRecipe {
  const recipe = (requestedRecipeId ?? "").trim() || STANDARD_RECIPE_ID;
  const trmFileCount = paths.filter(isTrmPath).length;
  if (trmFileCount <= 1 || BUILTIN_RECIPE_IDS.has(recipe)) return { recipeId: recipe, overridden: false, trmFileCount, reason: null };
  const name = parseSavedRecipeSettingsId(recipe) !== null ? `saved recipe (${recipe})` : recipe;
  return {
    recipeId: STANDARD_RECIPE_ID,
    overridden: true,
    trmFileCount,
    reason: `Multi-TRM upload (${trmFileCount} files) requires the standard pipeline (multi-trm-channel-chunker). ${name} only processes the first file.`,
  };
}

export interface RecipeExecutionRequest {
  input: AudioLocation[];
  executionId: string;
  recipeId: string;
  customRecipe?: Recipe;
  metadata?: { multiTrmUploadOverride?: true; multiTrmOverrideReason?: string; flsMetadata?: FlsMetadata };
}

export async function buildRecipeExecutionRequest(
  requestedRecipeId: string | null | undefined,
  audioLocations: AudioLocation[],
  transcriptId: string,
): Promise<RecipeExecutionRequest> {
  const resolved = resolveRecipeForUpload(requestedRecipeId, audioLocations.map((l) => l.filePath));
  const request: RecipeExecutionRequest = { input: audioLocations, executionId: transcriptId, recipeId: resolved.recipeId };
  if (resolved.overridden && resolved.reason) {
    const { logMultiTrmDiag } = await import("../common/multiTrmDurationDiag");
    logMultiTrmDiag("recipe-id-overridden-for-multi-trm", {
      requestedRecipeId,
      resolvedRecipeId: resolved.recipeId,
      trmFileCount: resolved.trmFileCount,
      reason: resolved.reason,
    });
    request.metadata = { multiTrmUploadOverride: true, multiTrmOverrideReason: resolved.reason };
  }
  const log = await hearingLogMetadata(audioLocations.map((l) => l.filePath));
  if (log.flsMetadata) request.metadata = { ...request.metadata, flsMetadata: log.flsMetadata };
  const savedId = parseSavedRecipeSettingsId(resolved.recipeId);
  if (savedId !== null) {
    const saved = await getSavedRecipe(savedId);
    if (!saved) throw new Error(`Saved recipe not found: ${savedId}`);
    // the builder brings every step with it: loaded only when a saved recipe runs
    const { buildRecipeFromRows } = await import("../../pipeline/ts/recipes/recipeBuilder");
    const recipe = buildRecipeFromRows(JSON.parse(saved.rowsJson) as RecipeBuilderRow[]);
    request.customRecipe = recipe;
    request.recipeId = recipe.id;
  }
  return request;
}

/** @alias */
export const buildRecipeRunRequest = buildRecipeExecutionRequest;
