// Recipe catalogue, saved recipes and the language model.
import { opt } from "./argTypes";
import { invoke } from "./transport";

/** @public */
export const SAVED_RECIPE_ID_PREFIX = "saved:";

/** A recipe of the core's catalogue, as far as the interface reads it. */
export interface CatalogueRecipe {
  id: string;
  name: string;
  description?: string | null;
}

export interface SavedRecipeSummary {
  id: string;
  name: string;
  description: string | null;
  updatedAt: string;
}

/** A user's recipe: the builder's rows as JSON text. */
export interface SavedRecipe extends SavedRecipeSummary {
  rowsJson: string;
  createdAt: string;
}

export const listRecipes = () => invoke<CatalogueRecipe[]>("list_recipes");
/** Newest first. */
export const listSavedRecipes = () => invoke<SavedRecipeSummary[]>("list_saved_recipes");
export const getSavedRecipe = (id: string) => invoke<SavedRecipe | null>("get_saved_recipe", { id });
/** Without an id (or with "") the core makes a new recipe; a save sends no description when there is none. */
export const saveSavedRecipe = (input: { id?: string; name: string; description?: string; rowsJson: string }) =>
  invoke<SavedRecipe>("save_saved_recipe", { input });
export const deleteSavedRecipe = (id: string) => invoke<void>("delete_saved_recipe", { id });

/** @public */
export function savedRecipeSettingsId(id: string): string {
  return SAVED_RECIPE_ID_PREFIX + id;
}

export function parseSavedRecipeSettingsId(text: string | null | undefined): string | null {
  return text?.startsWith(SAVED_RECIPE_ID_PREFIX) ? text.slice(SAVED_RECIPE_ID_PREFIX.length) : null;
}

export const runReplicateLLM = (systemPrompt: string, userText: string, modelVersion?: string | null) =>
  invoke<unknown>("run_replicate_llm", { systemPrompt, userText, modelVersion: opt(modelVersion) });

/** A prediction as the core reads it from the speech service. */
export interface ReplicatePrediction {
  id: string;
  status: string;
  output?: unknown;
  error?: unknown;
  metrics?: unknown;
  usage?: unknown;
  createdAt?: string | null;
  startedAt?: string | null;
  completedAt?: string | null;
  requestId?: string | null;
}

/** Every key is sent: the tokens and the prompt are required texts, the webhook and case facts may be null. */
export interface ReplicatePredictionRequest {
  audioUrl: string;
  webhookUrl: string | null;
  modelVersion: string;
  apiToken: string;
  hfToken: string;
  prompt: string;
  caseMetadata: string | null;
}

/** Uploads the file to the speech service; answers the address the service serves it under. */
/** Whether a speech-service token is set, and where it comes from ("environment", "settings", …). */
export const getReplicateConfigStatus = () => invoke<{ configured: boolean; source?: string }>("get_replicate_config_status");
export const uploadFileToReplicate = (filePath: string) => invoke<string>("upload_file_to_replicate", { filePath });
export const createReplicatePrediction = (request: ReplicatePredictionRequest) =>
  invoke<ReplicatePrediction>("create_replicate_prediction", { ...request });
export const getReplicatePrediction = (predictionId: string) =>
  invoke<ReplicatePrediction>("get_replicate_prediction", { predictionId });
