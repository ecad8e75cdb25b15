import type { RecipeExecutionRequest } from "./importRequests";

/** Resolves after the page has painted: two animation frames, then a zero-delay timer. */
export function yieldForTranscriptRecipeStart(): Promise<void> {
  return new Promise((resolve) => {
    const frame = globalThis.requestAnimationFrame ?? ((cb: () => void) => setTimeout(cb, 16));
    frame(() => frame(() => setTimeout(resolve, 0)));
  });
}

/** Runs a recipe; the runner brings every step with it, so it is loaded when the first run starts. */
export async function runRecipe(request: RecipeExecutionRequest) {
  const { executeRecipe } = await import("../../pipeline/ts/runner/executeRecipe");
  return executeRecipe(request);
}
