import { beforeEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../client";
import { BUILTIN_CLEANUP_RECIPES, customisedCopy, newCleanupRecipe } from "./cleanupRecipes";
import { deleteCleanupRecipe, loadCleanupRecipes, saveCleanupRecipe } from "./cleanupStorage";

type Fields = Record<string, unknown>;
let stored: Fields;

/** A core holding one settings record; a write replaces it whole, as the core's does. */
beforeEach(() => {
  stored = { email: "a@b.c", replicateToken: "r8_user", regexRecipesJson: null };
  setInvokeBridge(async (name, args) => {
    if (name === "get_user_settings") return { ...stored };
    if (name === "update_user_settings") return void (stored = { ...(args.settings as Fields) });
    throw `Command ${name} not found`;
  });
});

describe("stored cleanup recipes", () => {
  it('customising "Tidy whitespace" replaces the built-in; deleting it brings the built-in back', async () => {
    const tidy = BUILTIN_CLEANUP_RECIPES[0];
    await saveCleanupRecipe(customisedCopy(tidy));
    expect(JSON.parse(stored.regexRecipesJson as string).map((r: Fields) => r.id)).toEqual(["builtin/double-spaces"]);
    expect(stored).toMatchObject({ email: "a@b.c", replicateToken: "r8_user" });
    const list = await loadCleanupRecipes();
    expect(list.map((r) => [r.id, r.name])[0]).toEqual(["builtin/double-spaces", "Tidy whitespace (custom)"]);
    expect(list).toHaveLength(3);
    await deleteCleanupRecipe("builtin/double-spaces");
    expect(stored.regexRecipesJson).toBeNull();
    expect((await loadCleanupRecipes())[0]).toEqual(tidy);
  });

  it("saves at most 20 steps, replaces by id, and leaves an unreplaced built-in alone on delete", async () => {
    const recipe = newCleanupRecipe();
    recipe.steps = Array.from({ length: 22 }, (_, i) => ({ ...recipe.steps[0], id: `s${i}` }));
    await saveCleanupRecipe(recipe);
    await saveCleanupRecipe({ ...recipe, name: "Renamed" });
    const saved = JSON.parse(stored.regexRecipesJson as string);
    expect(saved.map((r: Fields) => [r.name, (r.steps as unknown[]).length])).toEqual([["Renamed", 20]]);
    await deleteCleanupRecipe("builtin/smart-quotes");
    expect(JSON.parse(stored.regexRecipesJson as string)).toHaveLength(1);
  });

  it("falls back to the built-ins when the settings cannot be read", async () => {
    setInvokeBridge(async () => {
      throw "offline";
    });
    expect((await loadCleanupRecipes()).map((r) => r.id)).toEqual(BUILTIN_CLEANUP_RECIPES.map((r) => r.id));
  });
});
