// The builder's rules on rows, the steps its palette makes, and the recipes it builds.
import { describe, expect, it } from "vitest";
import { createStepInput, type RecipeStep, type WordJson } from "../model/records";
import {
  buildRecipeFromRows,
  builderRowStages,
  checkStepChain,
  createPaletteStep,
  moveRecipeRow,
  normalizeBuilderRows,
  RECIPE_PALETTE,
  RECIPE_STARTER_TEMPLATES,
  type RecipeBuilderRow,
  removeRecipeRow,
} from "./recipeBuilder";

const rows = (...pairs: [string, number[]][]): RecipeBuilderRow[] => pairs.map(([paletteKey, dependsOnIndices]) => ({ paletteKey, dependsOnIndices }));
const deps = (list: RecipeBuilderRow[]) => list.map((r) => r.dependsOnIndices);
const template = (id: string) => RECIPE_STARTER_TEMPLATES.find((t) => t.id === id)!.rows;

describe("normalising rows", () => {
  it.each([
    // duplicates, forward and past-the-end indices go; an emptied row waits on the one before
    { given: [[], [], [0, 0, 5]], want: [[], [0], [0]] },
    { given: [[3], [1], [2]], want: [[], [0], [1]] }, // the first row has none; self and forward indices drop
    { given: [[], [-1], [1, 0]], want: [[], [0], [0, 1]] }, // negative dropped, ascending order
  ])("$given → $want", ({ given, want }) => {
    expect(deps(normalizeBuilderRows(given.map((d, i) => ({ paletteKey: `k${i}`, dependsOnIndices: d }))))).toEqual(want);
  });
});

describe("checking a graph", () => {
  it.each([
    {
      name: "save fed by the MP3 file fails",
      rows: rows(["audio-to-mp3", []], ["whisperx-transcription", []], ["save-transcript", [0, 0, 5]]),
      error: 'Type mismatch: "Save Transcript" expects WordJsonArray but "Audio to MP3 Converter" outputs AudioLocation',
    },
    {
      name: "words into the MP3 converter fail",
      rows: rows(["whisperx-transcription", []], ["audio-to-mp3", [0]]),
      error: 'Type mismatch: "Audio to MP3 Converter" expects AudioLocationArray but "WhisperX Transcription" outputs WordJsonArray',
    },
    { name: "an MP3 file fits the TRM split", rows: rows(["audio-to-mp3", []], ["trm-4ch-split", [0]]), error: null },
    {
      name: "two recognitions gathered by the merge",
      rows: rows(["audio-to-mp3", []], ["whisperx-transcription", [0]], ["whisperx-transcription", [0]], ["merge-word-json-arrays", [1, 2]], ["save-transcript", [3]]),
      error: null,
    },
    { name: "an empty graph", rows: [], error: "No steps" },
  ])("$name", ({ rows: given, error }) => {
    if (error === null) expect(buildRecipeFromRows(given).steps).toHaveLength(given.length);
    else expect(() => buildRecipeFromRows(given)).toThrow(error);
  });

  it("an unknown parent id and an unknown key are named", () => {
    const save = createPaletteStep("save-transcript", "s", ["ghost"]);
    expect(checkStepChain([save])).toBe('Step "Save Transcript" depends on unknown id "ghost"');
    expect(() => buildRecipeFromRows(rows(["no-such-step", []]))).toThrow("Unknown palette step: no-such-step");
  });

  it("every template builds, and the ad-hoc recipe carries its rows as ids and parents", () => {
    for (const t of RECIPE_STARTER_TEMPLATES) expect(() => buildRecipeFromRows(t.rows), t.id).not.toThrow();
    const recipe = buildRecipeFromRows(template("trm-volume-speakers"));
    expect(recipe).toMatchObject({ name: "Ad-hoc recipe", description: "Built in RecipeBuilder", inputType: "AudioLocationArray", outputType: "WordJsonArray", executionTimeout: 300000, maxConcurrency: 4 });
    expect(recipe.id).toMatch(/^adhoc-\d+$/);
    expect(recipe.steps.map((s) => [s.id, s.paletteKey, s.dependsOn])).toEqual([
      ["adhoc_array-to-first_0", "array-to-first", undefined],
      ["adhoc_trm-4ch-split_1", "trm-4ch-split", ["adhoc_array-to-first_0"]],
      ["adhoc_channel-volume-analysis_2", "channel-volume-analysis", ["adhoc_trm-4ch-split_1"]],
      ["adhoc_channel-split-to-audio_3", "channel-split-to-audio", ["adhoc_trm-4ch-split_1"]],
      ["adhoc_whisperx-transcription_4", "whisperx-transcription", ["adhoc_channel-split-to-audio_3"]],
      ["adhoc_channel-based-speaker-assignment_5", "channel-based-speaker-assignment", ["adhoc_whisperx-transcription_4"]],
      ["adhoc_save-transcript_6", "save-transcript", ["adhoc_channel-based-speaker-assignment_5"]],
    ]);
    // a class step keeps its methods with its new id
    expect(typeof recipe.steps[2].run).toBe("function");
  });

  it("each palette entry makes a step of its own types", () => {
    for (const entry of RECIPE_PALETTE) {
      const step = createPaletteStep(entry.key, "x");
      expect([step.inputType, step.outputType, step.dependsOn], entry.key).toEqual([entry.inputType, entry.outputType, undefined]);
    }
    expect(RECIPE_PALETTE).toHaveLength(18);
  });
});

describe("stages and row edits", () => {
  it("trm-volume-speakers runs the volume and the mix side by side", () => {
    expect(builderRowStages(template("trm-volume-speakers"))).toEqual([[0], [1], [2, 3], [4], [5], [6]]);
    expect(builderRowStages([])).toEqual([]);
  });

  it.each([
    // moving b below its dependant c: c loses b and keeps a
    { name: "below a dependant", from: 1, to: 2, keys: ["a", "c", "b"], want: [[], [0], [0]] },
    { name: "the first row moved down", from: 0, to: 2, keys: ["b", "c", "a"], want: [[], [0], [1]] },
    { name: "a row moved to the top waits on nothing", from: 2, to: 0, keys: ["c", "a", "b"], want: [[], [0], [1]] },
  ])("move $name", ({ from, to, keys, want }) => {
    const moved = moveRecipeRow(rows(["a", []], ["b", [0]], ["c", [0, 1]]), from, to);
    expect(moved.map((r) => r.paletteKey)).toEqual(keys);
    expect(deps(moved)).toEqual(want);
  });

  it("removing a row lowers the indices above it; a row that lost its only parent waits on the row before", () => {
    const given = rows(["a", []], ["b", [0]], ["c", [1]], ["d", [0, 2]]);
    expect(deps(removeRecipeRow(given, 1))).toEqual([[], [0], [0, 1]]);
    expect(deps(removeRecipeRow(given, 2))).toEqual([[], [0], [0]]);
  });
});

describe("palette adapters", () => {
  const run = (step: RecipeStep, data: unknown) => step.run(createStepInput(data, { stepId: step.id, executionId: "t1" }));
  const split = { allMixPath: "/out/mix.mp3", channelPaths: ["/out/ch0.mp3", "/out/ch1.mp3"], probe: null };

  it.each([
    { key: "channel-split-to-audio", path: "/out/mix.mp3", name: "mix.mp3", index: undefined },
    { key: "channel-split-to-channel-1", path: "/out/ch1.mp3", name: "ch1.mp3", index: 1 },
    // a two-channel split has no third channel: the mix stands in, named by its own file name
    { key: "channel-split-to-channel-2", path: "/out/mix.mp3", name: "mix.mp3", index: 2 },
    // a channel whose path is empty is no file: the mix again
    { key: "channel-split-to-channel-1", path: "/out/mix.mp3", name: "mix.mp3", index: 1, channelPaths: ["/out/ch0.mp3", ""] },
  ])("$key of $channelPaths", async ({ key, path, name, index, channelPaths = split.channelPaths }) => {
    const out = await run(createPaletteStep(key, "a"), { ...split, channelPaths });
    expect(out.data).toMatchObject({ filePath: path, fileName: name, fileSize: 0, format: "mp3", metadata: { channels: channelPaths, probe: null } });
    expect((out.data as { metadata: object }).metadata).toEqual(index === undefined ? { channels: channelPaths, probe: null } : { channels: channelPaths, channelIndex: index, probe: null });
  });

  it("the first file, or an error for none", async () => {
    const first = createPaletteStep("array-to-first", "f");
    expect((await run(first, [{ filePath: "/a.trm" }, { filePath: "/b.trm" }])).data).toEqual({ filePath: "/a.trm" });
    expect(await run(first, [])).toMatchObject({ success: false, error: "No audio files in array" });
  });

  it("the merge sorts by start then end and keeps equal words in order", async () => {
    const w = (word: string, start: number, end: number): WordJson => ({ word, start, end });
    const out = await run(createPaletteStep("merge-word-json-arrays", "m"), [[w("b", 2, 3), w("x", 1, 2)], [w("y", 1, 2), w("a", 1, 1.5)]]);
    expect((out.data as WordJson[]).map((x) => x.word)).toEqual(["a", "x", "y", "b"]);
    expect(out).toMatchObject({ stepId: "m", executionId: "t1", processingTime: 0, metadata: { sourceCount: 2, wordCount: 4 } });
  });
});
