import { describe, expect, it } from "vitest";
import { TavikStepResultSchema, WordJsonSchema } from "./schemas";
import { createAudioLocationFromPath, extractLatestRecipeProvenance } from "./validation";

describe("word schema", () => {
  const word = { start: 0.5, end: 1, word: "Hi" };
  const cases: { what: string; value: Record<string, unknown>; ok: boolean }[] = [
    { what: "plain word", value: word, ok: true },
    // the core writes null for no speaker; the rule wants the key absent
    { what: "speaker null", value: { ...word, speaker: null }, ok: false },
    { what: "confidence above 1", value: { ...word, confidence: 1.2 }, ok: false },
    { what: "negative start", value: { ...word, start: -0.1 }, ok: false },
    { what: "unknown origin", value: { ...word, tokenOrigin: "robot" }, ok: false },
    { what: "review fields", value: { ...word, confirmed: true, confirmedAs: "manual", channel: 2 }, ok: true },
    { what: "fractional channel", value: { ...word, channel: 1.5 }, ok: false },
  ];
  it.each(cases)("$what", ({ value, ok }) => {
    expect(WordJsonSchema.safeParse(value).success).toBe(ok);
  });

  it("unlisted keys are dropped", () => {
    expect(WordJsonSchema.parse({ ...word, text: "Hi" })).toEqual(word);
  });

  it("a step result needs no input type", () => {
    expect(TavikStepResultSchema.safeParse({ stepId: "a", stepName: "A", success: true, executionTime: 3 }).success).toBe(true);
  });
});

describe("provenance among timing events", () => {
  const record = {
    startedAt: "2026-01-01T00:00:00Z",
    requestedRecipeId: null,
    executedRecipeId: "standard-transcription",
    executedRecipeName: "Standard",
    customRecipe: false,
    sourceFiles: [{ path: "/a.trm", fileName: "a.trm", format: "trm" }],
    trmFileCount: 1,
    totalSourceFiles: 1,
    joinHint: null,
  };
  it("the last entry that passes wins; broken, foreign and valueless entries are passed over", () => {
    const events = [
      { kind: "recipe.provenance", value: { ...record, executedRecipeName: "first" } },
      { kind: "recipe.provenance", value: { ...record, executedRecipeName: "second", extra: 1 } },
      { kind: "recipe.provenance", value: { ...record, trmFileCount: 1.5 } },
      { kind: "recipe.provenance" },
      { kind: "timing.job", value: record },
      "text",
      null,
    ];
    expect(extractLatestRecipeProvenance(events)).toEqual({ ...record, executedRecipeName: "second" });
  });
  it.each([null, {}, "x", []])("nothing usable in %j", (events) => {
    expect(extractLatestRecipeProvenance(events)).toBeNull();
  });
});

describe("audio location from a path", () => {
  const cases = [
    { path: "/rec/Court.TRM", fileName: "Court.TRM", format: "trm", ext: "trm" },
    { path: "C:\\rec\\a.wav", fileName: "a.wav", format: "wav", ext: "wav" },
    // unknown and missing extensions are mp3
    { path: "/rec/a.flac", fileName: "a.flac", format: "mp3", ext: "flac" },
    { path: "/rec/noext", fileName: "noext", format: "mp3", ext: "" },
  ];
  it.each(cases)("$path", ({ path, fileName, format, ext }) => {
    expect(createAudioLocationFromPath(path)).toEqual({
      filePath: path,
      fileName,
      fileSize: 0,
      format,
      createdAt: expect.any(Date),
      metadata: { source: "file-upload", originalExtension: ext },
    });
  });
});
