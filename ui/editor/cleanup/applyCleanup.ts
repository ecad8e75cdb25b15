// A cleanup recipe applied to the editor's words: the scope resolved to a run of words, the
// before/after preview, and the result mapped back onto the words. Tokens the recipe left as they
// were keep their word (times, speaker, channel, review flags); only changed runs are rebuilt,
// timed within the span of the words they replace.
import { retokenizeWords } from "../../alignment/retokenize";
import { splitTextTokens } from "../../alignment/textParse";
import { type EditorWord, isFiniteNumber, toEditorWord } from "../document/words";
import { applyCleanupSteps, type CleanupRecipe, type StepSummary } from "./cleanupRecipes";

export type CleanupScope = { kind: "whole" } | { kind: "wordIndexRange"; startIndex: number; endIndex: number } | { kind: "timeRange"; start: number; end: number };

export interface CleanupPreview {
  before: string;
  after: string;
  steps: StepSummary[];
  scopeStartIndex: number;
  scopeEndIndex: number;
}

const LOOKAHEAD = 8;

function resolveCleanupScope(words: readonly EditorWord[], scope: CleanupScope): { startIndex: number; endIndex: number } | undefined {
  const last = words.length - 1;
  if (last < 0) return undefined;
  if (scope.kind === "whole") return { startIndex: 0, endIndex: last };
  if (scope.kind === "wordIndexRange") {
    const startIndex = Math.min(last, Math.max(0, Math.trunc(scope.startIndex) || 0));
    const endIndex = Math.min(last, Math.max(startIndex, Math.trunc(scope.endIndex) || 0));
    return { startIndex, endIndex };
  }
  const overlaps = (w: EditorWord) => {
    const start = isFiniteNumber(w.start) ? w.start : 0;
    const end = isFiniteNumber(w.end) ? w.end : start;
    return end > scope.start && start < scope.end;
  };
  const startIndex = words.findIndex(overlaps);
  if (startIndex < 0) return undefined;
  let endIndex = last;
  while (!overlaps(words[endIndex])) endIndex -= 1;
  return { startIndex, endIndex };
}

export function previewCleanupRecipe(words: readonly EditorWord[], recipe: Pick<CleanupRecipe, "steps">, scope: CleanupScope): CleanupPreview | undefined {
  const range = resolveCleanupScope(words, scope);
  if (!range) return undefined;
  const before = words.slice(range.startIndex, range.endIndex + 1).map((w) => w.word).join(" ");
  const run = applyCleanupSteps(before, recipe.steps);
  return { before, after: run.text, steps: run.steps, scopeStartIndex: range.startIndex, scopeEndIndex: range.endIndex };
}

/** Words for the tokens of a changed run, timed over the span of the words they replace (or the gap they fill). */
function rebuiltRun(old: readonly EditorWord[], tokens: readonly string[], neighbour: EditorWord | undefined, gap: { start: number; end: number }): EditorWord[] {
  if (tokens.length === 0) return [];
  const base = old.length > 0 ? old : [{ ...(neighbour ?? {}), word: "", start: gap.start, end: gap.end }];
  return retokenizeWords(base as unknown as Record<string, unknown>[], tokens).map((w) => toEditorWord(w as unknown as Record<string, unknown>));
}

/** The covered words mapped onto the new tokens: equal tokens keep their word, changed runs are rebuilt. */
function mapTokensOntoWords(old: readonly EditorWord[], tokens: readonly string[]): EditorWord[] {
  const texts = old.map((w) => w.word.trim());
  const out: EditorWord[] = [];
  let o = 0;
  let t = 0;
  while (o < old.length || t < tokens.length) {
    if (o < old.length && t < tokens.length && texts[o] === tokens[t]) {
      out.push(old[o]);
      o += 1;
      t += 1;
      continue;
    }
    // the nearest pair of equal tokens ahead ends the changed run
    let skip: [number, number] | undefined;
    for (let d = 1; d <= 2 * LOOKAHEAD && !skip; d += 1) {
      for (let i = 0; i <= d && !skip; i += 1) {
        const j = d - i;
        if (i <= LOOKAHEAD && j <= LOOKAHEAD && o + i < old.length && t + j < tokens.length && texts[o + i] === tokens[t + j]) skip = [i, j];
      }
    }
    const [i, j] = skip ?? [old.length - o, tokens.length - t];
    const prev = out[out.length - 1];
    const next = old[o + i];
    const gapStart = prev ? prev.end : (next?.start ?? 0);
    const gap = { start: gapStart, end: Math.max(gapStart, next ? next.start : gapStart) };
    out.push(...rebuiltRun(old.slice(o, o + i), tokens.slice(t, t + j), prev ?? next, gap));
    o += i;
    t += j;
  }
  return out;
}

export function applyCleanupRecipe(
  words: readonly EditorWord[],
  recipe: Pick<CleanupRecipe, "steps">,
  scope: CleanupScope,
): { words: EditorWord[]; preview: CleanupPreview } | undefined {
  const preview = previewCleanupRecipe(words, recipe, scope);
  if (!preview) return undefined;
  const { scopeStartIndex: from, scopeEndIndex: to } = preview;
  if (preview.after === preview.before) return { words: words.slice(), preview };
  const covered = words.slice(from, to + 1);
  const next = mapTokensOntoWords(covered, splitTextTokens(preview.after));
  return { words: [...words.slice(0, from), ...next, ...words.slice(to + 1)], preview };
}
