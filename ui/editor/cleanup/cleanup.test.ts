import { describe, expect, it } from "vitest";
import { run, w } from "../document/testWords";
import { applyCleanupRecipe, previewCleanupRecipe } from "./applyCleanup";
import {
  applyCleanupSteps,
  BUILTIN_CLEANUP_RECIPES,
  countRunnableSteps,
  effectiveFlags,
  mergeWithBuiltIns,
  parseStoredRecipes,
  storedRecipesJson,
  validateCleanupStep,
  type CleanupStep,
} from "./cleanupRecipes";

const s = (pattern: string, replacement: string, flags = "g", extra: Partial<CleanupStep> = {}): CleanupStep => ({ id: pattern, pattern, replacement, flags, enabled: true, ...extra });
const builtin = (id: string) => BUILTIN_CLEANUP_RECIPES.find((r) => r.id === `builtin/${id}`)!;

describe("cleanup steps", () => {
  it.each([
    ["i", "gi"],
    ["gg", "g"],
    ["gm", "gm"],
    ["", "g"],
  ])("flags %j run as %j", (flags, effective) => expect(effectiveFlags(flags)).toBe(effective));

  it.each([
    ["", "Pattern is empty"],
    ["a".repeat(201), "Pattern exceeds 200 chars"],
  ])("rejects %j", (pattern, error) => expect(validateCleanupStep({ pattern, flags: "g" })).toEqual({ ok: false, error }));

  it("reports the engine's message for a pattern that does not compile, and runs the other steps", () => {
    const bad = validateCleanupStep({ pattern: "(", flags: "g" });
    expect(bad.ok).toBe(false);
    expect(!bad.ok && bad.error.length).toBeGreaterThan(0);
    const out = applyCleanupSteps("a a", [s("(", "x"), s("a", "b", "i"), s("b", "c", "g", { enabled: false })]);
    expect(out.text).toBe("b b");
    expect(out.steps.map((x) => [x.matches, !!x.error])).toEqual([[0, true], [2, false], [0, false]]);
    expect(countRunnableSteps({ steps: [s("(", "x"), s("a", "b"), s("b", "c", "g", { enabled: false })] })).toBe(1);
    expect(countRunnableSteps({ steps: [s("a".repeat(201), "x")] })).toBe(0);
  });

  it.each([
    ["Your honor and Your Honor", "Your Honour and Your Honour"],
    ["His honor, Her Honor", "His Honour, Her Honour"],
    ["your honor", "your honor"],
  ])("honorifics: %j", (input, output) => expect(applyCleanupSteps(input, builtin("court-honorifics").steps).text).toBe(output));

  it("tidies whitespace and straightens quotes", () => {
    expect(applyCleanupSteps("a  b ,c   .", builtin("double-spaces").steps).text).toBe("a b,c.");
    expect(applyCleanupSteps("\u201Chi\u201D \u2018x\u2019", builtin("smart-quotes").steps).text).toBe("\"hi\" 'x'");
  });
});

describe("stored recipes", () => {
  it("keeps well-formed user recipes, which hide a built-in of the same id", () => {
    const custom = { ...builtin("double-spaces"), name: "Tidy whitespace (custom)", builtIn: false };
    const json = JSON.stringify([custom, { id: "x", name: "broken", steps: [{ id: 1 }] }, { name: "no id", steps: [] }]);
    const merged = mergeWithBuiltIns(parseStoredRecipes(json));
    expect(merged.map((r) => r.name)).toEqual(["Tidy whitespace (custom)", "Smart to straight quotes", "Court honorifics"]);
    expect(mergeWithBuiltIns(parseStoredRecipes("{bad")).length).toBe(3);
  });

  it("stores at most 20 steps and null for no recipes", () => {
    const many = { ...builtin("double-spaces"), steps: Array.from({ length: 25 }, (_, i) => s(`p${i}`, "")) };
    expect(JSON.parse(storedRecipesJson([many])!)[0].steps).toHaveLength(20);
    expect(storedRecipesJson([])).toBeNull();
  });
});

describe("applying a recipe to words", () => {
  const words = [w("a", 0, 1), w("b", 1, 2), w("c", 3, 4)];

  it.each([
    ["a time range between words", { kind: "timeRange" as const, start: 2.1, end: 2.9 }, undefined],
    ["a time range over b", { kind: "timeRange" as const, start: 1.5, end: 2.5 }, "b"],
    ["a clamped index range", { kind: "wordIndexRange" as const, startIndex: 1, endIndex: 9 }, "b c"],
    ["the whole list", { kind: "whole" as const }, "a b c"],
  ])("%s", (_, scope, before) => expect(previewCleanupRecipe(words, { steps: [] }, scope)?.before).toBe(before));

  it("gives nothing for no words, and deletes the covered words when the text is emptied", () => {
    expect(applyCleanupRecipe([], { steps: [s("a", "")] }, { kind: "whole" })).toBeUndefined();
    const out = applyCleanupRecipe(words, { steps: [s("[^ ]", ""), s(" +", "")] }, { kind: "wordIndexRange", startIndex: 0, endIndex: 1 });
    expect(out?.words.map((x) => x.word)).toEqual(["c"]);
  });

  it("returns the words unchanged when nothing matches", () => {
    const out = applyCleanupRecipe(words, { steps: [s("zzz", "y")] }, { kind: "whole" });
    expect(out?.words).toEqual(words);
  });

  it("keeps speakers, channels, flags and times of untouched words over four speakers", () => {
    const four = [
      ...run("A", 3, 0, { channel: 0, confirmed: true }),
      w("well", 3, 4, { speaker: "B", channel: 1 }),
      w("", 4, 4.2, { speaker: "B", channel: 1 }),
      w(",", 4.2, 4.3, { speaker: "B", channel: 1 }),
      ...run("C", 2, 5, { channel: 2 }),
      ...run("D", 2, 7, { channel: 3 }),
    ];
    const out = applyCleanupRecipe(four, builtin("double-spaces"), { kind: "whole" })!;
    expect(out.preview.after).not.toBe(out.preview.before);
    const untouched = (list: typeof four) => list.filter((x) => !["well", "", ",", "well,"].includes(x.word));
    expect(untouched(out.words)).toEqual(untouched(four));
    const changed = out.words.find((x) => x.word === "well,")!;
    expect([changed.speaker, changed.channel, changed.start]).toEqual(["B", 1, 3]);
    expect(changed.end).toBeLessThanOrEqual(4.3);
  });

  it("re-times a changed word within its own span", () => {
    const out = applyCleanupRecipe(words, { steps: [s("^b$", "bee bee", "gm"), s("\\bb\\b", "bee bee")] }, { kind: "whole" })!;
    expect(out.words.map((x) => [x.word, x.start, x.end])).toEqual([
      ["a", 0, 1],
      ["bee", 1, 1.5],
      ["bee", 1.5, 2],
      ["c", 3, 4],
    ]);
  });
});
