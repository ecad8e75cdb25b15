// A custom recipe as data that can cross to the recipe worker: its own fields and, per step, the
// palette key, id and parents it was made from. The worker makes the steps again from them.
import type { Recipe } from "../model/records";
import { createPaletteStep } from "../recipes/recipeBuilder";

export interface RecipeStepData {
  id: string;
  paletteKey: string;
  dependsOn?: string[];
}

export type RecipeData = Omit<Recipe, "steps"> & { steps: RecipeStepData[] };

/** Null when a step was not made from the palette: such a recipe runs where it was built. */
export function recipeAsData(recipe: Recipe): RecipeData | null {
  const steps: RecipeStepData[] = [];
  for (const step of recipe.steps) {
    if (!step.paletteKey) return null;
    steps.push({ id: step.id, paletteKey: step.paletteKey, ...(step.dependsOn?.length ? { dependsOn: [...step.dependsOn] } : {}) });
  }
  const { steps: _steps, ...fields } = recipe;
  return { ...fields, steps };
}

export function recipeFromData(data: RecipeData): Recipe {
  return { ...data, steps: data.steps.map((s) => createPaletteStep(s.paletteKey, s.id, s.dependsOn)) };
}
