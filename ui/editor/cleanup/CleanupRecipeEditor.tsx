// The text cleanup recipe editor: name, description and up to 20 steps, each checked as typed.
import { type CleanupRecipe, type CleanupStep, MAX_CLEANUP_STEPS, newCleanupStep, validateCleanupStep } from "./cleanupRecipes";

export interface CleanupRecipeEditorProps {
  draft: CleanupRecipe;
  onChange: (draft: CleanupRecipe) => void;
  saving: boolean;
  onSave: () => void;
  onCancel: () => void;
  /** Present for user recipes only. */
  onDelete?: () => void;
}

const input = "w-full rounded border border-border bg-background px-2 py-1 text-sm";

function StepEditor({ step, index, onChange, onRemove }: { step: CleanupStep; index: number; onChange: (s: CleanupStep) => void; onRemove: () => void }) {
  const valid = validateCleanupStep(step);
  const field = (label: string, key: "label" | "flags" | "pattern" | "replacement") => (
    <label className="block text-xs">
      {label}
      <input className={input} value={step[key] ?? ""} onChange={(e) => onChange({ ...step, [key]: e.target.value })} />
    </label>
  );
  return (
    <fieldset className="space-y-1 rounded border border-border p-2" data-cleanup-step={step.id}>
      <div className="flex items-center gap-2 text-xs">
        <span className="font-semibold">Step {index + 1}</span>
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={step.enabled !== false} onChange={(e) => onChange({ ...step, enabled: e.target.checked })} />
          Enabled
        </label>
        <button type="button" className="ml-auto" aria-label="Remove step" onClick={onRemove}>
          ×
        </button>
      </div>
      {field("Label (optional)", "label")}
      {field("Flags (e.g. gi)", "flags")}
      {field("Pattern", "pattern")}
      {field("Replacement (supports $1)", "replacement")}
      {!valid.ok && <p className="text-xs text-red-600">{valid.error}</p>}
    </fieldset>
  );
}

export function CleanupRecipeEditor({ draft, onChange, saving, onSave, onCancel, onDelete }: CleanupRecipeEditorProps) {
  const setStep = (i: number, s: CleanupStep) => onChange({ ...draft, steps: draft.steps.map((x, k) => (k === i ? s : x)) });
  return (
    <div className="space-y-2" data-cleanup-editor>
      <label className="block text-xs">
        Name
        <input className={input} value={draft.name} onChange={(e) => onChange({ ...draft, name: e.target.value })} />
      </label>
      <label className="block text-xs">
        Description (optional)
        <input className={input} value={draft.description ?? ""} onChange={(e) => onChange({ ...draft, description: e.target.value })} />
      </label>
      {draft.steps.map((s, i) => (
        <StepEditor key={s.id} step={s} index={i} onChange={(next) => setStep(i, next)} onRemove={() => onChange({ ...draft, steps: draft.steps.filter((_, k) => k !== i) })} />
      ))}
      <div className="flex flex-wrap gap-2 text-sm">
        <button type="button" disabled={draft.steps.length >= MAX_CLEANUP_STEPS} onClick={() => onChange({ ...draft, steps: [...draft.steps, newCleanupStep()] })}>
          Add step
        </button>
        <button type="button" disabled={saving} onClick={onSave}>
          {saving && <span className="mr-1 inline-block animate-spin" aria-hidden>◌</span>}
          Save recipe
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        {onDelete && (
          <button type="button" disabled={saving} onClick={onDelete}>
            Delete recipe
          </button>
        )}
      </div>
    </div>
  );
}
