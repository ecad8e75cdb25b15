// Text cleanup recipes: ordered find-and-replace steps with regular expressions, the three
// recipes every user gets, and running the steps over a text.
import { storedJsonArray } from "../../settings/userSettingsRecord";
import { failureText } from "../../common/failureText";
export interface CleanupStep {
  id: string;
  label?: string;
  pattern: string;
  flags: string;
  replacement: string;
  enabled: boolean;
}

export interface CleanupRecipe {
  id: string;
  name: string;
  description?: string;
  builtIn?: boolean;
  createdAt: string;
  updatedAt: string;
  steps: CleanupStep[];
}

export interface StepSummary {
  stepId: string;
  matches: number;
  error?: string;
}

export const MAX_CLEANUP_STEPS = 20;
const MAX_PATTERN_CHARS = 200;
const BUILTIN_PREFIX = "builtin/";
const BUILTIN_STAMP = "2026-01-01T00:00:00.000Z";

const step = (id: string, label: string, pattern: string, flags: string, replacement: string): CleanupStep => ({ id, label, pattern, flags, replacement, enabled: true });
const builtIn = (id: string, name: string, description: string, steps: CleanupStep[]): CleanupRecipe => ({
  id: `${BUILTIN_PREFIX}${id}`,
  name,
  description,
  builtIn: true,
  createdAt: BUILTIN_STAMP,
  updatedAt: BUILTIN_STAMP,
  steps,
});

export const BUILTIN_CLEANUP_RECIPES: readonly CleanupRecipe[] = [
  builtIn("double-spaces", "Tidy whitespace", "Collapse double spaces, trim trailing spaces, fix space before punctuation.", [
    step("collapse-spaces", "Collapse double spaces", " {2,}", "g", " "),
    step("trim-trailing", "Trim trailing spaces", " +$", "gm", ""),
    step("space-before-punct", "Space before punctuation", "\\s+([,.;:?!])", "g", "$1"),
  ]),
  builtIn("smart-quotes", "Smart to straight quotes", "Replace curly quotes with straight ASCII quotes for diff-friendly transcripts.", [
    step("smart-double", "Curly double quotes", "[\u201C\u201D]", "g", '"'),
    step("smart-single", "Curly single quotes", "[\u2018\u2019]", "g", "'"),
  ]),
  builtIn("court-honorifics", "Court honorifics", "Normalise common Australian court titles (Your Honour, His/Her Honour).", [
    step("your-honour", "Your honor \u2192 Your Honour", "\\bYour [hH]onor\\b", "g", "Your Honour"),
    step("his-honour", "His honor \u2192 His Honour", "\\bHis [hH]onor\\b", "g", "His Honour"),
    step("her-honour", "Her honor \u2192 Her Honour", "\\bHer [hH]onor\\b", "g", "Her Honour"),
  ]),
];

export const isBuiltInRecipeId = (id: string) => id.startsWith(BUILTIN_PREFIX);

/** Global matching is always on: "g" first, then the step's own flags without theirs. */
export const effectiveFlags = (flags: string) => `g${(flags ?? "").replace(/g/g, "")}`;


export type StepValidation = { ok: true } | { ok: false; error: string };

export function validateCleanupStep(s: Pick<CleanupStep, "pattern" | "flags">): StepValidation {
  if (!s.pattern) return { ok: false, error: "Pattern is empty" };
  if (s.pattern.length > MAX_PATTERN_CHARS) return { ok: false, error: `Pattern exceeds ${MAX_PATTERN_CHARS} chars` };
  try {
    new RegExp(s.pattern, effectiveFlags(s.flags));
  } catch (e) {
    return { ok: false, error: failureText(e, "Invalid regex") };
  }
  return { ok: true };
}

/** Runs the steps in order, each on the text the earlier ones produced; a bad step never stops the rest. */
export function applyCleanupSteps(text: string, steps: readonly CleanupStep[]): { text: string; steps: StepSummary[] } {
  let current = text;
  const summary = steps.map((s): StepSummary => {
    if (s.enabled === false) return { stepId: s.id, matches: 0 };
    const valid = validateCleanupStep(s);
    if (!valid.ok) return { stepId: s.id, matches: 0, error: valid.error };
    try {
      const re = new RegExp(s.pattern, effectiveFlags(s.flags));
      const matches = current.match(re)?.length ?? 0;
      current = current.replace(re, s.replacement ?? "");
      return { stepId: s.id, matches };
    } catch (e) {
      return { stepId: s.id, matches: 0, error: failureText(e, "Step failed") };
    }
  });
  return { text: current, steps: summary };
}

export const countRunnableSteps = (recipe: Pick<CleanupRecipe, "steps">) => recipe.steps.filter((s) => s.enabled !== false && validateCleanupStep(s).ok).length;

const isText = (v: unknown): v is string => typeof v === "string";
const isStoredStep = (v: unknown): v is CleanupStep => {
  const s = v as Record<string, unknown> | null;
  return !!s && isText(s.id) && isText(s.pattern) && isText(s.replacement);
};

/** The user's recipes from the stored setting; unreadable text or malformed entries are left out. */
export function parseStoredRecipes(json: string | null | undefined): CleanupRecipe[] {
  return storedJsonArray<CleanupRecipe>(json)
    .filter((r) => !!r && isText(r.id) && isText(r.name) && Array.isArray(r.steps) && r.steps.every(isStoredStep))
    .map((r) => ({ ...r, steps: r.steps.map((s) => ({ ...s, flags: isText(s.flags) ? s.flags : "g" })) }));
}

/** The user's recipes first, then the built-ins none of them replaces. */
export function mergeWithBuiltIns(user: readonly CleanupRecipe[]): CleanupRecipe[] {
  const ids = new Set(user.map((r) => r.id));
  return [...user, ...BUILTIN_CLEANUP_RECIPES.filter((r) => !ids.has(r.id))];
}

/** The setting's text for a list of user recipes: named ones only, at most 20 steps each. */
export function storedRecipesJson(recipes: readonly CleanupRecipe[]): string | null {
  const kept = recipes.filter((r) => r.id && r.name).map((r) => ({ ...r, steps: r.steps.slice(0, MAX_CLEANUP_STEPS) }));
  return kept.length > 0 ? JSON.stringify(kept) : null;
}

const randomId = () => Math.random().toString(36).slice(2, 9).padEnd(7, "0");

export const newCleanupStep = (): CleanupStep => ({ id: `step-${randomId()}`, pattern: "", replacement: "", flags: "g", enabled: true });

export function newCleanupRecipe(now = new Date().toISOString()): CleanupRecipe {
  return { id: `recipe-${randomId()}`, name: "New text cleanup recipe", description: "", steps: [newCleanupStep()], createdAt: now, updatedAt: now };
}

/** A user copy of a built-in under the same id, so that saving it replaces the built-in. */
export function customisedCopy(recipe: CleanupRecipe, now = new Date().toISOString()): CleanupRecipe {
  return { ...recipe, name: `${recipe.name} (custom)`, builtIn: false, updatedAt: now, steps: recipe.steps.map((s) => ({ ...s })) };
}
