// The recipes route: the built-in pipelines with their steps, the starter templates, and the
// user's saved recipes, any of which can be made the default for new transcriptions.
import { useCallback, useEffect, useState } from "react";
import { DEFAULT_RECIPE_BUILDER_ROWS, normalizeRecipeRows, RECIPE_STARTER_TEMPLATES, type RecipeBuilderRow } from "../../pipeline/ts/recipes/recipeBuilder";
import {
  type CatalogueRecipe,
  deleteSavedRecipe,
  getSavedRecipe,
  getUserSettings,
  listRecipes,
  listSavedRecipes,
  type SavedRecipeSummary,
  saveSavedRecipe,
  savedRecipeSettingsId,
} from "../client";
import { saveUserSettingsFields } from "../settings/userSettingsRecord";
import { BUILT_IN_RECIPE_CHOICES } from "../zevuzoreduz/importRequests";
import { BuiltInRecipeInspector } from "./BuiltInRecipeInspector";
import { RecipeBuilder } from "./RecipeBuilder";
import { askConfirm } from "../common/askDialog";

const STANDARD_RECIPE_ID = "standard-transcription";

interface BuilderState {
  rows: readonly RecipeBuilderRow[];
  name: string;
  savedId?: string;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const button = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted";
const card = "rounded-lg border border-border bg-card p-4 text-card-foreground";

const FULL_CONTEXT = BUILT_IN_RECIPE_CHOICES[2];

/** The core's catalogue lacks the full-context pipeline: the page adds it. */
const withFullContextRecipe = (recipes: CatalogueRecipe[]): CatalogueRecipe[] =>
  recipes.some((r) => r.id === FULL_CONTEXT.id) ? recipes : [...recipes, { id: FULL_CONTEXT.id, name: "Full Context Transcription", description: FULL_CONTEXT.description }];

/** Reads the settings again and writes them back whole with the new default. */
const storeDefaultRecipe = (id: string) => saveUserSettingsFields({ defaultRecipeId: id });

function DefaultMark({ isDefault, onSet }: { isDefault: boolean; onSet: () => void }) {
  return isDefault ? (
    <span className="rounded bg-green-800 px-2 py-0.5 text-xs text-green-100" data-default-badge>
      <span aria-hidden="true">★</span> Default
    </span>
  ) : (
    <button type="button" className={button} onClick={onSet}>
      Set as default
    </button>
  );
}

export default function RecipesPage() {
  const [catalogue, setCatalogue] = useState<CatalogueRecipe[]>([]);
  const [saved, setSaved] = useState<SavedRecipeSummary[]>([]);
  const [defaultId, setDefaultId] = useState(STANDARD_RECIPE_ID);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [builder, setBuilder] = useState<BuilderState | null>(null);
  const [inspected, setInspected] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void Promise.allSettled([listRecipes(), listSavedRecipes(), getUserSettings()]).then(([recipes, savedList, settings]) => {
      if (!live) return;
      if (recipes.status === "fulfilled") setCatalogue(withFullContextRecipe(recipes.value));
      if (savedList.status === "fulfilled") setSaved(savedList.value);
      if (settings.status === "fulfilled" && settings.value.defaultRecipeId) setDefaultId(settings.value.defaultRecipeId);
      const failed = [recipes, savedList, settings].find((r): r is PromiseRejectedResult => r.status === "rejected");
      setLoadError(failed ? errorText(failed.reason) : null);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

  const reloadSaved = useCallback(async () => {
    try {
      setSaved(await listSavedRecipes());
    } catch (error) {
      setLoadError(errorText(error));
    }
  }, []);

  const run = (work: () => Promise<void>) => void work().catch((error) => setLoadError(errorText(error)));

  const setDefault = (id: string) =>
    run(async () => {
      await storeDefaultRecipe(id);
      setDefaultId(id);
    });

  const duplicate = (template: (typeof RECIPE_STARTER_TEMPLATES)[number]) =>
    run(async () => {
      const rows = normalizeRecipeRows(template.rows);
      const copy = await saveSavedRecipe({ name: `${template.title} (copy)`, rowsJson: JSON.stringify(rows) });
      await reloadSaved();
      setBuilder({ rows, name: copy.name, savedId: copy.id });
    });

  const edit = (id: string) =>
    run(async () => {
      const recipe = await getSavedRecipe(id);
      if (!recipe) return;
      let rows: RecipeBuilderRow[];
      try {
        rows = normalizeRecipeRows(JSON.parse(recipe.rowsJson) as RecipeBuilderRow[]);
      } catch (error) {
        console.error("Saved recipe rows could not be read:", error);
        return;
      }
      setBuilder({ rows, name: recipe.name, savedId: recipe.id });
    });

  const remove = (id: string) =>
    run(async () => {
      if (!(await askConfirm({ message: "Delete this saved recipe?", confirmLabel: "Delete", destructive: true }))) return;
      await deleteSavedRecipe(id);
      if (defaultId === savedRecipeSettingsId(id)) {
        await storeDefaultRecipe(STANDARD_RECIPE_ID);
        setDefaultId(STANDARD_RECIPE_ID);
      }
      await reloadSaved();
    });

  const inspectedChoice = BUILT_IN_RECIPE_CHOICES.find((c) => c.id === inspected);

  return (
    <div className="mx-auto max-w-5xl space-y-6 p-4" data-recipes-page>
      <header className="flex items-start gap-4">
        <div>
          <h1 className="text-2xl font-semibold">Recipes</h1>
          <p className="text-sm text-muted-foreground">Built-in pipelines, starter templates, and your saved processing graphs.</p>
        </div>
        <button type="button" className={`${button} ml-auto`} onClick={() => setBuilder({ rows: DEFAULT_RECIPE_BUILDER_ROWS, name: "Untitled recipe" })}>
          New recipe
        </button>
      </header>

      {loadError && (
        <p role="alert" className="text-sm text-red-400" data-recipes-error>
          {loadError}
        </p>
      )}

      {loading ? (
        <p className="text-sm text-muted-foreground">Loading recipes…</p>
      ) : (
        <>
          <section>
            <h2 className="text-lg font-semibold">Built-in pipelines</h2>
            <div className="mt-2 grid gap-3 md:grid-cols-3">
              {BUILT_IN_RECIPE_CHOICES.map((choice) => (
                <div key={choice.id} className={card} data-builtin-recipe={choice.id}>
                  <p className="font-semibold">{choice.label}</p>
                  <p className="mt-1 text-sm text-muted-foreground">{catalogue.find((r) => r.id === choice.id)?.description || choice.description}</p>
                  <div className="mt-3 flex flex-wrap items-center gap-2">
                    <button type="button" className={button} onClick={() => setInspected(choice.id)}>
                      View steps
                    </button>
                    <DefaultMark isDefault={defaultId === choice.id} onSet={() => setDefault(choice.id)} />
                  </div>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="text-lg font-semibold">Starter templates</h2>
            <div className="mt-2 grid gap-3 md:grid-cols-2">
              {RECIPE_STARTER_TEMPLATES.map((template) => (
                <div key={template.id} className={card} data-recipe-template={template.id}>
                  <p className="font-semibold">{template.title}</p>
                  <p className="mt-1 text-sm text-muted-foreground">{template.description}</p>
                  <button type="button" className={`${button} mt-3`} onClick={() => duplicate(template)}>
                    Duplicate to my recipes
                  </button>
                </div>
              ))}
            </div>
          </section>

          <section>
            <h2 className="text-lg font-semibold">My recipes</h2>
            {saved.length === 0 ? (
              <p className="mt-2 text-sm text-muted-foreground">No saved recipes yet. Duplicate a template or create a new one.</p>
            ) : (
              <div className="mt-2 space-y-2">
                {saved.map((recipe) => (
                  <div key={recipe.id} className={`${card} flex flex-wrap items-center gap-3`} data-saved-recipe={recipe.id}>
                    <div className="min-w-0 flex-1">
                      <p className="font-semibold">{recipe.name}</p>
                      {recipe.description && <p className="text-sm text-muted-foreground">{recipe.description}</p>}
                      <p className="text-xs text-muted-foreground">Updated {new Date(recipe.updatedAt).toLocaleString()}</p>
                    </div>
                    <DefaultMark isDefault={defaultId === savedRecipeSettingsId(recipe.id)} onSet={() => setDefault(savedRecipeSettingsId(recipe.id))} />
                    <button type="button" className={button} title="Edit" onClick={() => edit(recipe.id)}>
                      ✎
                    </button>
                    <button type="button" className={button} title="Delete" onClick={() => remove(recipe.id)}>
                      🗑
                    </button>
                  </div>
                ))}
              </div>
            )}
          </section>
        </>
      )}

      {builder && (
        <RecipeBuilder
          open
          onClose={() => setBuilder(null)}
          initialRows={builder.rows}
          initialName={builder.name}
          savedRecipeId={builder.savedId}
          onSaved={() => void reloadSaved()}
        />
      )}
      {inspected && (
        <BuiltInRecipeInspector
          recipeId={inspected}
          title={inspectedChoice?.label ?? inspected}
          description={catalogue.find((r) => r.id === inspected)?.description || inspectedChoice?.description || ""}
          onClose={() => setInspected(null)}
        />
      )}
    </div>
  );
}
