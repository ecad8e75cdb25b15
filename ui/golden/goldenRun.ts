// A golden run: one recipe over the request's recordings without the application on screen. It
// sets the court-formatting settings, imports the recordings, runs the recipe on this thread in
// golden mode and writes the result files into the request's run directory, in a fixed order.
import type { AudioProcessingRequest, UserSettings } from "../client";
import { DEFAULT_COURT_FORMAT_PRESET_ID } from "../../pipeline/ts/court/courtText";
import type { AudioLocation, RecipeExecutionResult } from "../../pipeline/ts/model/records";
import { inferAudioFormatFromPath } from "../../pipeline/ts/model/validation";
import { type RunRequest, STANDARD_RECIPE_ID } from "../../pipeline/ts/runner/recipeChoice";
import type { GoldenRunRequest } from "./request";

/** What the run needs of the core and the recipe package; tests give their own. */
export interface GoldenRunDeps {
  getUserSettings(): Promise<UserSettings>;
  updateUserSettings(settings: UserSettings): Promise<unknown>;
  processAudioFiles(request: AudioProcessingRequest): Promise<string>;
  runRecipe(request: RunRequest, input: AudioLocation[]): Promise<RecipeExecutionResult>;
  writeTextFile(path: string, content: string): Promise<void>;
  now(): Date;
}

/** The requested recipe, "standard-transcription" when absent or empty. */
export const goldenRecipeId = (request: GoldenRunRequest) => (request.recipeId ? request.recipeId : STANDARD_RECIPE_ID);

/** The requested preset, the default one when absent or null; an empty text stands. */
export const goldenPresetId = (request: GoldenRunRequest) => request.courtFormatPresetId ?? DEFAULT_COURT_FORMAT_PRESET_ID;

/** `runDir` joined with a file name: "\" when the folder has one, else "/", and none doubled. */
export function goldenFilePath(runDir: string, fileName: string): string {
  const separator = runDir.includes("\\") ? "\\" : "/";
  return runDir.endsWith(separator) ? runDir + fileName : runDir + separator + fileName;
}

/** The last component of a path (after the last "/" or "\"), "audio.trm" when that is empty. */
export function goldenFileName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name === "" ? "audio.trm" : name;
}

function goldenInputs(paths: readonly string[], now: Date): AudioLocation[] {
  return paths.map((filePath) => ({
    filePath,
    fileName: goldenFileName(filePath),
    fileSize: 0,
    format: inferAudioFormatFromPath(filePath),
    createdAt: now,
    metadata: { goldenRun: true },
  }));
}

/** Two-space JSON and one line break, as every result file is written. */
const resultFileText = (value: unknown) => `${JSON.stringify(value, null, 2)}\n`;

const isoTimestamp = (value: unknown) => (value instanceof Date ? value.toISOString() : value);

/** Runs the request to its result files; rejects with the run's error after writing the failure form. */
export async function runGolden(request: GoldenRunRequest, deps: GoldenRunDeps): Promise<void> {
  const recipeId = goldenRecipeId(request);
  const presetId = goldenPresetId(request);
  const settings = await deps.getUserSettings();
  await deps.updateUserSettings({ ...settings, enableAustralianCourtFormatting: true, activeCourtFormatPresetId: presetId });

  const input = goldenInputs(request.trmPaths, deps.now());
  const executionId = await deps.processAudioFiles({ files: [...request.trmPaths], skipTrmBackgroundSplit: true, metadata: { knownSpeakers: [] } });
  console.log(`[golden] Running ${recipeId} for ${request.caseId} (${request.trmPaths.length} TRM)`);
  const result = await deps.runRecipe(
    {
      recipeId,
      executionId,
      input,
      goldenMode: true,
      metadata: { goldenCaseId: request.caseId, goldenRunId: request.runId, goldenRunDir: request.runDir },
    },
    input,
  );

  const write = (fileName: string, value: unknown) => deps.writeTextFile(goldenFilePath(request.runDir, fileName), resultFileText(value));
  await write("stepResults.json", result.stepResults ?? []);
  await write("settings.snapshot.json", { recipeId, caseId: request.caseId, trmPaths: request.trmPaths, activeCourtFormatPresetId: presetId });
  if (result.success !== true || !Array.isArray(result.data)) {
    const logs = (result.logs ?? []).map((line) => ({ ...line, timestamp: isoTimestamp(line.timestamp) }));
    await write("pipeline.log", { success: false, ...(result.error !== undefined ? { error: result.error } : {}), logs });
    throw new Error(result.error || "Golden recipe run failed");
  }
  await write("words.json", result.data);
  await write("pipeline.log", { success: true, wordCount: result.data.length, executionTime: result.executionTime });
  console.log(`[golden] Wrote words.json (${result.data.length} words) → ${request.runDir}`);
}
