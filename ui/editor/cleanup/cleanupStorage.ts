// The user's cleanup recipes in the user setting "regexRecipesJson": read, and written back by
// read-modify-write of the whole settings record.
import { getUserSettings } from "../../client";
import { saveUserSettingsFields } from "../../settings/userSettingsRecord";
import { BUILTIN_CLEANUP_RECIPES, type CleanupRecipe, isBuiltInRecipeId, MAX_CLEANUP_STEPS, mergeWithBuiltIns, parseStoredRecipes, storedRecipesJson } from "./cleanupRecipes";

async function readUserRecipes(): Promise<CleanupRecipe[]> {
  const settings = await getUserSettings();
  return parseStoredRecipes(settings?.regexRecipesJson);
}

/** The user's recipes then the built-ins; a reading failure leaves the built-ins. */
export async function loadCleanupRecipes(): Promise<CleanupRecipe[]> {
  try {
    return mergeWithBuiltIns(await readUserRecipes());
  } catch (error) {
    console.error("Failed to read the text cleanup recipes", error);
    return [...BUILTIN_CLEANUP_RECIPES];
  }
}

const writeUserRecipes = (recipes: readonly CleanupRecipe[]) => saveUserSettingsFields({ regexRecipesJson: storedRecipesJson(recipes) });

/** Replaces the user recipe with the same id, or appends it; returns the stored copy. */
export async function saveCleanupRecipe(recipe: CleanupRecipe): Promise<CleanupRecipe> {
  const saved = { ...recipe, updatedAt: new Date().toISOString(), steps: recipe.steps.slice(0, MAX_CLEANUP_STEPS) };
  const user = await readUserRecipes();
  const at = user.findIndex((r) => r.id === saved.id);
  await writeUserRecipes(at >= 0 ? user.map((r, i) => (i === at ? saved : r)) : [...user, saved]);
  return saved;
}

/** Removes a user recipe; a built-in no user recipe replaces is left alone. */
export async function deleteCleanupRecipe(id: string): Promise<void> {
  const user = await readUserRecipes();
  if (isBuiltInRecipeId(id) && !user.some((r) => r.id === id)) return;
  await writeUserRecipes(user.filter((r) => r.id !== id));
}
