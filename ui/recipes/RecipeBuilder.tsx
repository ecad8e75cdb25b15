// The dialog in which a user recipe is edited: templates, the palette, the rows with their
// dependencies, the waves they run in, and saving. A graph that does not build is shown, never
// thrown: it only disables saving.
import { useEffect, useMemo, useState } from "react";
import {
  buildRecipeFromRows,
  moveRecipeRow,
  normalizeRecipeRows,
  PALETTE_GROUPS,
  paletteStepId,
  paletteStepLabel,
  RECIPE_PALETTE,
  RECIPE_STARTER_TEMPLATES,
  type RecipeBuilderRow,
  recipeStageWaves,
  removeRecipeRow,
} from "../../pipeline/ts/recipes/recipeBuilder";
import { saveSavedRecipe } from "../client";
import { ModalFrame } from "./ModalFrame";
import { askText } from "../common/askDialog";

export interface RecipeBuilderProps {
  open: boolean;
  onClose: () => void;
  initialRows: readonly RecipeBuilderRow[];
  initialName?: string;
  savedRecipeId?: string;
  onSaved: (saved: { id: string; name: string }) => void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Null when the rows build a recipe, else the reason. */
function graphFailure(rows: readonly RecipeBuilderRow[]): string | null {
  try {
    buildRecipeFromRows(rows);
    return null;
  } catch (error) {
    return errorText(error);
  }
}

const button = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted disabled:cursor-not-allowed disabled:opacity-50";
const small = "rounded border border-border px-2 py-0.5 text-xs hover:bg-muted disabled:cursor-not-allowed disabled:opacity-40";

export function RecipeBuilder({ open, onClose, initialRows, initialName = "", savedRecipeId, onSaved }: RecipeBuilderProps) {
  const [rows, setRowsState] = useState<RecipeBuilderRow[]>(() => normalizeRecipeRows(initialRows));
  const [name, setName] = useState(initialName);
  const [savedId, setSavedId] = useState(savedRecipeId);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [alertDismissed, setAlertDismissed] = useState(false);
  const [technical, setTechnical] = useState(false);
  const [search, setSearch] = useState("");
  const [depsOpen, setDepsOpen] = useState<ReadonlySet<number>>(new Set());

  // every opening starts from what it was opened with
  useEffect(() => {
    if (!open) return;
    setRowsState(normalizeRecipeRows(initialRows));
    setName(initialName);
    setSavedId(savedRecipeId);
    setError(null);
    setAlertDismissed(false);
    setDepsOpen(new Set());
  }, [open, initialRows, initialName, savedRecipeId]);

  const setRows = (next: RecipeBuilderRow[]) => {
    setRowsState(normalizeRecipeRows(next));
    setAlertDismissed(false);
  };

  const failure = useMemo(() => graphFailure(rows), [rows]);
  const waves = useMemo(() => recipeStageWaves(rows), [rows]);
  const query = search.trim().toLowerCase();
  const palette = RECIPE_PALETTE.filter(
    (entry) => !query || [entry.name, entry.key, `${entry.inputType} ${entry.outputType}`].some((text) => text.toLowerCase().includes(query)),
  );

  if (!open) return null;

  const save = async (id: string | undefined, recipeName: string) => {
    setSaving(true);
    setError(null);
    try {
      const saved = await saveSavedRecipe({ ...(id ? { id } : {}), name: recipeName, rowsJson: JSON.stringify(rows) });
      setSavedId(saved.id);
      setName(saved.name);
      onSaved({ id: saved.id, name: saved.name });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const saveAs = async () => {
    const answer = await askText({ message: "Recipe name:", defaultValue: name || "Untitled recipe", confirmLabel: "Save" });
    if (answer && answer.trim()) void save(undefined, answer.trim());
  };

  const addStep = (key: string) => setRows([...rows, { paletteKey: key, dependsOnIndices: rows.length > 0 ? [rows.length - 1] : [] }]);

  const toggleDependency = (row: number, parent: number) => {
    const current = rows[row].dependsOnIndices;
    const next = current.includes(parent) ? current.filter((i) => i !== parent) : [...current, parent];
    setRows(rows.map((r, i) => (i === row ? { ...r, dependsOnIndices: next } : r)));
  };

  const toggleDepsEditor = (row: number) => {
    const next = new Set(depsOpen);
    if (!next.delete(row)) next.add(row);
    setDepsOpen(next);
  };

  const applyTemplate = (templateRows: readonly RecipeBuilderRow[]) => {
    setRows([...templateRows]);
    setDepsOpen(new Set());
    setError(null);
  };

  const invalid = failure !== null;
  return (
    <ModalFrame label="Edit recipe" wide onClose={onClose}>
      <div data-recipe-builder className="flex max-h-[85vh] flex-col">
        <div className="flex items-start gap-2">
          <div>
            <h2 className="text-lg font-semibold">Edit recipe</h2>
            <p className="text-sm text-muted-foreground">Templates for common flows, or add steps and wire dependencies (DAG).</p>
          </div>
          <button type="button" aria-label="Close" className="ml-auto rounded-md px-2 py-1 hover:bg-muted" onClick={onClose}>
            ×
          </button>
        </div>

        <div className="mt-3 min-h-0 flex-1 space-y-4 overflow-auto pr-1">
          <label className="block text-sm">
            Recipe name
            <input className="mt-1 block w-full rounded-md border border-border bg-background px-2 py-1" placeholder="My custom pipeline" value={name} onChange={(e) => setName(e.target.value)} />
          </label>

          {invalid && !alertDismissed && (
            <div role="alert" data-graph-alert className="flex items-start gap-2 rounded-md border border-red-500 bg-red-950/40 p-2 text-sm text-red-300">
              <div>
                <p className="font-semibold">Graph is not valid</p>
                <p>{failure}</p>
              </div>
              <button type="button" aria-label="Dismiss validation message" className="ml-auto px-1" onClick={() => setAlertDismissed(true)}>
                ×
              </button>
            </div>
          )}

          <section>
            <h3 className="text-sm font-semibold">Templates</h3>
            <div className="mt-1 flex flex-wrap gap-2">
              {RECIPE_STARTER_TEMPLATES.map((t) => (
                <button key={t.id} type="button" className="rounded-md border border-border px-2 py-1 text-left text-xs hover:bg-muted" title={t.description} onClick={() => applyTemplate(t.rows)}>
                  <span className="block font-medium">{t.title}</span>
                  <span className="block text-muted-foreground">{t.description}</span>
                </button>
              ))}
            </div>
          </section>

          <div className="flex flex-wrap items-center gap-4 text-sm">
            <label className="flex items-center gap-1">
              <input type="checkbox" checked={technical} onChange={(e) => setTechnical(e.target.checked)} />
              Technical details (types)
            </label>
            <input className="rounded-md border border-border bg-background px-2 py-1" placeholder="Search steps…" value={search} onChange={(e) => setSearch(e.target.value)} />
          </div>

          <section data-recipe-waves>
            <h3 className="text-sm font-semibold">Parallel lanes</h3>
            <p className="text-xs text-muted-foreground">Steps in the same wave can run in parallel once their parents finish.</p>
            <div className="mt-1 flex flex-wrap gap-2">
              {waves.map((wave, w) => (
                <div key={w} className="rounded-md border border-border p-2 text-xs" data-wave={w + 1}>
                  <p className="font-semibold">Wave {w + 1}</p>
                  {wave.map((i) => (
                    <p key={i}>
                      {i + 1}. {paletteStepLabel(rows[i])}
                    </p>
                  ))}
                </div>
              ))}
            </div>
          </section>

          <div className="grid gap-4 md:grid-cols-[16rem_1fr]">
            <section data-recipe-palette>
              <h3 className="text-sm font-semibold">Add step</h3>
              {palette.length === 0 && <p className="text-xs text-muted-foreground">No steps match your search.</p>}
              {PALETTE_GROUPS.map((group) => {
                const entries = palette.filter((entry) => entry.group === group.key);
                if (entries.length === 0) return null;
                return (
                  <div key={group.key} className="mt-2">
                    <p className="text-xs uppercase text-muted-foreground">{group.title}</p>
                    {entries.map((entry) => (
                      <button key={entry.key} type="button" data-palette-key={entry.key} className="mt-1 flex w-full items-center gap-2 rounded border border-border px-2 py-1 text-left text-xs hover:bg-muted" onClick={() => addStep(entry.key)}>
                        <span className="flex-1">
                          {entry.name}
                          {technical && (
                            <span className="block text-muted-foreground">
                              {entry.inputType} → {entry.outputType}
                            </span>
                          )}
                        </span>
                        <span aria-hidden="true">+</span>
                      </button>
                    ))}
                  </div>
                );
              })}
            </section>

            <section data-recipe-steps>
              <h3 className="text-sm font-semibold">Steps</h3>
              {rows.map((row, i) => (
                <div key={i} data-step-row={i} className="mt-2 rounded-md border border-border p-2 text-sm">
                  <div className="flex flex-wrap items-center gap-2">
                    <span className="font-semibold" title={paletteStepId(rows, i)}>
                      Step {i + 1}
                    </span>
                    <span>{paletteStepLabel(row)}</span>
                    {technical && <span className="font-mono text-xs text-muted-foreground">{paletteStepId(rows, i)}</span>}
                    <span className="ml-auto flex gap-1">
                      <button type="button" className={small} disabled={i === 0} onClick={() => setRows(moveRecipeRow(rows, i, i - 1))}>
                        Up
                      </button>
                      <button type="button" className={small} disabled={i === rows.length - 1} onClick={() => setRows(moveRecipeRow(rows, i, i + 1))}>
                        Down
                      </button>
                      <button type="button" className={small} onClick={() => setRows(removeRecipeRow(rows, i))}>
                        Remove
                      </button>
                    </span>
                  </div>
                  {i > 0 && (
                    <>
                      <p className="text-xs text-muted-foreground">Depends on {row.dependsOnIndices.map((d) => `#${d + 1}`).join(", ")}</p>
                      <button type="button" className="mt-1 text-xs underline" onClick={() => toggleDepsEditor(i)}>
                        Edit dependencies
                      </button>
                      {depsOpen.has(i) && (
                        <div className="mt-1 rounded border border-border p-2 text-xs" data-deps-editor={i}>
                          <p>Select one or more prior steps this step waits on.</p>
                          {rows.slice(0, i).map((parent, p) => (
                            <label key={p} className="mt-1 flex items-center gap-1">
                              <input type="checkbox" checked={row.dependsOnIndices.includes(p)} onChange={() => toggleDependency(i, p)} />#{p + 1} {paletteStepLabel(parent)}
                            </label>
                          ))}
                        </div>
                      )}
                    </>
                  )}
                </div>
              ))}
            </section>
          </div>
        </div>

        <p className="mt-3 text-sm" data-graph-status>
          {invalid ? (
            <span className="text-red-400">Invalid graph{alertDismissed ? `: ${failure}` : ""}</span>
          ) : (
            <span className="text-green-400">
              <span aria-hidden="true">✓</span> DAG valid
            </span>
          )}
        </p>
        {error && (
          <p role="alert" className="mt-1 text-sm text-red-400" data-save-error>
            {error}
          </p>
        )}
        <div className="mt-3 flex justify-end gap-2">
          <button type="button" className={button} onClick={onClose}>
            Close
          </button>
          <button type="button" className={button} disabled={invalid || saving} onClick={() => void saveAs()}>
            Save as…
          </button>
          <button type="button" className={button} disabled={invalid || saving || !name.trim()} onClick={() => void save(savedId, name.trim())}>
            {saving ? "Saving…" : "Save"}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
