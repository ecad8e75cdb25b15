// The entry point through which the interface transcribes a transcript: makes sure the row
// exists, then runs the recipe in a recipe worker, or on the interface thread when it may not
// have one or none can be loaded.
import { processAudioFiles } from "../../../ui/client";
import type { RecipeExecutionResult } from "../model/records";
import type { RunRequest } from "./recipeChoice";
import { runRecipeCore } from "./recipeRunner";
import { executeRecipeInWorker, RecipeWorkerUnavailable, shouldUseRecipeWorker, workerRequestOf } from "./recipeWorkerClient";
import type { WorkerRunRequest } from "./recipeWorkerHost";

export type { RunRequest } from "./recipeChoice";

const TAG = "[tavik:recipe]";

/**
 * Makes sure the transcript row exists and hands the run on: to a recipe worker when it may have
 * one, else (or when no worker can be loaded) to `runRecipeCore` here. Its id is the execution id.
 */
export async function executeRecipe(request: RunRequest): Promise<RecipeExecutionResult> {
  const transcriptId = request.executionId || (await processAudioFiles({ files: request.input.map((l) => l.filePath), metadata: { knownSpeakers: [] } }));
  const input = request.input.map((location) => ({ ...location, metadata: { ...(location.metadata ?? {}), transcriptId } }));
  const run = { ...request, input, executionId: transcriptId };
  let crossing: WorkerRunRequest | null = null;
  try {
    // a custom recipe whose steps cannot be made again in the worker stays here
    crossing = shouldUseRecipeWorker() ? workerRequestOf(run) : null;
    if (crossing) return await executeRecipeInWorker(crossing);
  } catch (error) {
    if (crossing && !(error instanceof RecipeWorkerUnavailable)) throw error;
    console.warn(`${TAG} worker unavailable — running on main thread`);
  }
  return runRecipeCore(run, input);
}

