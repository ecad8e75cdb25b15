// Which recipe a run request actually runs, and the provenance record that says why: TRM input
// always takes the standard pipeline, and so does plain audio sent to a legacy 4-channel split.
import type { AudioLocation, Recipe, RecipeProvenanceRecord } from "../model/records";

export const STANDARD_RECIPE_ID = "standard-transcription";
const FULL_CONTEXT_RECIPE_ID = "full-context-transcription";
const DEFAULT_RECIPE_ID = "default-transcription";
const GENERIC_AUDIO = ["mp3", "m4a", "wav", "aac", "flac"];

export interface RunRequest {
  recipeId: string;
  input: AudioLocation[];
  executionId?: string;
  metadata?: Record<string, unknown>;
  customRecipe?: Recipe;
  goldenMode?: boolean;
}

export interface RecipeChoice {
  /** The custom recipe when it runs, else the built-in id. */
  recipe: Recipe | string;
  custom: boolean;
  forceStandardForTrm: boolean;
  forceStandardForGenericAudio: boolean;
  trmInput: boolean;
  genericInput: boolean;
  legacySplit: boolean;
}

const lower = (text: unknown) => (typeof text === "string" ? text.toLowerCase() : "");
const isTrmLocation = (l: AudioLocation) => lower(l.filePath).endsWith(".trm") || lower(l.format) === "trm";
const isGenericLocation = (l: AudioLocation) => GENERIC_AUDIO.some((ext) => lower(l.filePath).endsWith(`.${ext}`) || lower(l.format) === ext);

/** A custom recipe still built around the old per-file 4-channel split. */
function hasLegacySplit(recipe: Recipe | undefined): boolean {
  if (!recipe) return false;
  if (recipe.steps?.length) return recipe.steps.some((step) => step.id.includes("trm-4ch-split"));
  const ids = (recipe as { stepIds?: unknown }).stepIds;
  return Array.isArray(ids) && ids.includes("trm-4ch-split");
}

export function chooseRecipe(request: RunRequest, input: readonly AudioLocation[]): RecipeChoice {
  const custom = (request.customRecipe?.steps?.length ?? 0) > 0;
  const legacySplit = hasLegacySplit(request.customRecipe);
  const trmInput = input.some(isTrmLocation);
  const genericInput = !trmInput && input.some(isGenericLocation);
  const base = { custom, trmInput, genericInput, legacySplit, forceStandardForTrm: false, forceStandardForGenericAudio: false };
  if (!custom && trmInput && request.recipeId !== STANDARD_RECIPE_ID) return { ...base, recipe: STANDARD_RECIPE_ID, forceStandardForTrm: true };
  if (genericInput && legacySplit) return { ...base, recipe: STANDARD_RECIPE_ID, forceStandardForGenericAudio: true };
  if (custom) return { ...base, recipe: request.customRecipe as Recipe };
  if (request.recipeId === FULL_CONTEXT_RECIPE_ID) return { ...base, recipe: FULL_CONTEXT_RECIPE_ID };
  if (request.recipeId === STANDARD_RECIPE_ID || legacySplit) return { ...base, recipe: STANDARD_RECIPE_ID };
  return { ...base, recipe: DEFAULT_RECIPE_ID };
}

const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

function joinHint(choice: RecipeChoice, trmFiles: number, total: number): string | null {
  if (choice.forceStandardForGenericAudio) return "Non-TRM audio with a legacy TRM 4ch-split recipe — upgraded to standard-transcription (generic audio branch).";
  if (trmFiles > 1) {
    return "Multiple TRM files were sorted by filename recording time, split per file, then per-channel tracks were concatenated before transcribing the combined mix in ≤40 min batches.";
  }
  if (trmFiles >= 1 && total > trmFiles) {
    return `${total - trmFiles} non-TRM file(s) in the selection were ignored (multi-TRM chunker runs TRM paths only when any .trm is present).`;
  }
  return null;
}

export function buildProvenance(request: RunRequest, input: readonly AudioLocation[], choice: RecipeChoice, recipe: Recipe): RecipeProvenanceRecord {
  const trmFileCount = input.filter((l) => lower(l.filePath).endsWith(".trm")).length;
  const metadata = request.metadata ?? {};
  return {
    startedAt: new Date().toISOString(),
    requestedRecipeId: request.recipeId ?? null,
    executedRecipeId: recipe.id,
    executedRecipeName: recipe.name,
    customRecipe: choice.custom,
    sourceFiles: input.map((l) => ({ path: l.filePath, fileName: l.fileName || fileName(l.filePath), format: String(l.format ?? "") })),
    trmFileCount,
    totalSourceFiles: input.length,
    joinHint: joinHint(choice, trmFileCount, input.length),
    overrideFlags: {
      forceStandardForTrm: choice.forceStandardForTrm,
      forceStandardForGenericAudio: choice.forceStandardForGenericAudio,
      multiTrmUploadOverride: metadata.multiTrmUploadOverride === true,
    },
    multiTrmOverrideReason: typeof metadata.multiTrmOverrideReason === "string" ? metadata.multiTrmOverrideReason : null,
    executedStepIds: recipe.steps.map((s) => s.id),
  };
}
