// The side panel's text cleanup: pick a recipe, choose the scope, preview its steps and apply or
// undo it; user recipes are created, customised, edited and deleted here.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { EditorWord } from "../document/words";
import { applyCleanupRecipe, type CleanupScope, previewCleanupRecipe } from "./applyCleanup";
import { CleanupRecipeEditor } from "./CleanupRecipeEditor";
import { type CleanupRecipe, countRunnableSteps, customisedCopy, newCleanupRecipe } from "./cleanupRecipes";
import { deleteCleanupRecipe, loadCleanupRecipes, saveCleanupRecipe } from "./cleanupStorage";

const PREVIEW_CHARS = 600;

export interface TextCleanupPanelProps {
  words: readonly EditorWord[];
  /** The page records the new words as one "Applied text cleanup recipe" edit. */
  onApplyWords: (words: EditorWord[]) => void;
}

const shown = (text: string) => (text ? text.slice(0, PREVIEW_CHARS) : "(empty)");

export function TextCleanupPanel({ words, onApplyWords }: TextCleanupPanelProps) {
  const { selection } = useAudioSyncStable();
  const [recipes, setRecipes] = useState<CleanupRecipe[] | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [useSelection, setUseSelection] = useState(false);
  const [draft, setDraft] = useState<CleanupRecipe | null>(null);
  const [saving, setSaving] = useState(false);
  const [undoWords, setUndoWords] = useState<EditorWord[] | null>(null);

  const reload = useCallback(async (select?: string) => {
    const list = await loadCleanupRecipes();
    setRecipes(list);
    setSelectedId((previous) => {
      const wanted = select ?? previous;
      return wanted && list.some((r) => r.id === wanted) ? wanted : (list[0]?.id ?? null);
    });
  }, []);
  useEffect(() => void reload(), [reload]);

  const recipe = recipes?.find((r) => r.id === selectedId) ?? null;
  const scope = useMemo<CleanupScope>(
    () => (useSelection && selection ? { kind: "timeRange", start: selection.start, end: selection.end } : { kind: "whole" }),
    [useSelection, selection],
  );
  const preview = useMemo(() => (recipe && !draft ? previewCleanupRecipe(words, recipe, scope) : undefined), [recipe, draft, words, scope]);

  if (!recipes) return <p className="text-sm text-muted-foreground">Loading recipes…</p>;

  const apply = () => {
    if (!recipe) return;
    const result = applyCleanupRecipe(words, recipe, scope);
    if (!result) return;
    setUndoWords(words.slice());
    onApplyWords(result.words);
  };
  const undo = () => {
    if (!undoWords) return;
    onApplyWords(undoWords);
    setUndoWords(null);
  };
  const persist = async (work: () => Promise<string | undefined>) => {
    setSaving(true);
    try {
      const select = await work();
      await reload(select);
      setDraft(null);
    } catch (error) {
      console.error("Failed to store the text cleanup recipes", error);
    } finally {
      setSaving(false);
    }
  };
  const isUserRecipe = (id: string) => recipes.some((r) => r.id === id && !r.builtIn);

  return (
    <div className="space-y-2 text-sm" data-text-cleanup>
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex items-center gap-1">
          Recipe
          <select className="rounded border border-border bg-background px-1" value={selectedId ?? ""} disabled={!!draft} onChange={(e) => setSelectedId(e.target.value)}>
            {recipes.map((r) => (
              <option key={r.id} value={r.id}>
                {r.name}
                {r.builtIn ? " · built-in" : ""}
              </option>
            ))}
          </select>
        </label>
        <button type="button" disabled={!!draft} onClick={() => setDraft(newCleanupRecipe())}>
          New
        </button>
        {recipe && !draft && (
          <button type="button" onClick={() => setDraft(recipe.builtIn ? customisedCopy(recipe) : { ...recipe, steps: recipe.steps.map((s) => ({ ...s })) })}>
            {recipe.builtIn ? "Customise" : "Edit"}
          </button>
        )}
      </div>
      {recipe?.description && <p className="text-xs text-muted-foreground">{recipe.description}</p>}
      <div className="flex gap-3" role="radiogroup" aria-label="Scope">
        <label className="flex items-center gap-1">
          <input type="radio" checked={!useSelection || !selection} onChange={() => setUseSelection(false)} />
          Whole transcript
        </label>
        <label className="flex items-center gap-1">
          <input type="radio" checked={useSelection && !!selection} disabled={!selection} onChange={() => setUseSelection(true)} />
          Time selection
        </label>
      </div>
      <p className="text-xs text-muted-foreground">
        {!useSelection
          ? "Applies to every word in the transcript."
          : selection
            ? `Words from ${selection.start.toFixed(2)}s to ${selection.end.toFixed(2)}s.`
            : "Drag the waveform or shift-click a word range first."}
      </p>
      {draft ? (
        <CleanupRecipeEditor
          draft={draft}
          onChange={setDraft}
          saving={saving}
          onCancel={() => setDraft(null)}
          onSave={() => void persist(async () => (await saveCleanupRecipe(draft)).id)}
          onDelete={isUserRecipe(draft.id) ? () => void persist(async () => (await deleteCleanupRecipe(draft.id), undefined)) : undefined}
        />
      ) : (
        recipe && (
          <div className="space-y-1" data-cleanup-preview>
            {recipe.steps.length === 0 && <p className="text-xs text-muted-foreground">No steps yet.</p>}
            <ol className="space-y-1">
              {recipe.steps.map((s, i) => {
                const summary = preview?.steps[i];
                return (
                  <li key={s.id} className={s.enabled === false ? "opacity-50" : ""}>
                    <div>
                      {i + 1}. {s.label || s.pattern}
                    </div>
                    <code className="text-xs">
                      /{s.pattern}/{s.flags} → {s.replacement || "∅"}
                    </code>
                    {summary && (
                      <span className={`ml-2 text-xs ${summary.error ? "text-red-600" : "text-muted-foreground"}`}>
                        {summary.error ?? `${summary.matches} ${summary.matches === 1 ? "match" : "matches"}`}
                      </span>
                    )}
                  </li>
                );
              })}
            </ol>
            {preview && preview.after !== preview.before ? (
              <div className="grid gap-1">
                <h5 className="text-xs font-semibold">Before</h5>
                <p className="whitespace-pre-wrap break-words text-xs" data-cleanup-before>
                  {shown(preview.before)}
                </p>
                <h5 className="text-xs font-semibold">After</h5>
                <p className="whitespace-pre-wrap break-words text-xs" data-cleanup-after>
                  {shown(preview.after)}
                </p>
              </div>
            ) : (
              <p className="text-xs text-muted-foreground">No changes for the current scope.</p>
            )}
          </div>
        )
      )}
      <div className="flex gap-2">
        <button type="button" disabled={!recipe || !!draft || countRunnableSteps(recipe) === 0} onClick={apply}>
          Apply recipe
        </button>
        <button type="button" disabled={!undoWords} onClick={undo}>
          Undo last apply
        </button>
      </div>
      {recipe?.builtIn && !draft && <p className="text-xs text-muted-foreground">Built-in recipes are read-only. Use Customise to edit.</p>}
    </div>
  );
}
