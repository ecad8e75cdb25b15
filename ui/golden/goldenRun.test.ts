import { beforeEach, describe, expect, it, vi } from "vitest";
import type { UserSettings } from "../client";
import type { RecipeExecutionResult } from "../../pipeline/ts/model/records";
import { goldenFileName, goldenFilePath, goldenPresetId, goldenRecipeId, type GoldenRunDeps, runGolden } from "./goldenRun";
import type { GoldenRunRequest } from "./request";

const base: GoldenRunRequest = { active: true, caseId: "case-7", runId: "run-1", runDir: "/runs/r1", trmPaths: ["/rec/a.trm", "/rec/B.WAV"] };

describe("request defaults", () => {
  const cases: { what: string; request: Partial<GoldenRunRequest>; recipe: string; preset: string }[] = [
    { what: "absent fields", request: {}, recipe: "standard-transcription", preset: "builtin/australian-general" },
    { what: "an empty recipe id, a null preset", request: { recipeId: "", courtFormatPresetId: null }, recipe: "standard-transcription", preset: "builtin/australian-general" },
    // an empty preset text is the user's choice and stands
    { what: "an empty preset", request: { recipeId: "full-context-transcription", courtFormatPresetId: "" }, recipe: "full-context-transcription", preset: "" },
  ];
  it.each(cases)("$what", ({ request, recipe, preset }) => {
    expect(goldenRecipeId({ ...base, ...request })).toBe(recipe);
    expect(goldenPresetId({ ...base, ...request })).toBe(preset);
  });
});

describe("paths and file names", () => {
  const joins: [string, string][] = [
    ["/runs/r1", "/runs/r1/words.json"],
    ["/runs/r1/", "/runs/r1/words.json"], // no doubled separator
    ["C:\\runs\\r1", "C:\\runs\\r1\\words.json"], // a backslash folder takes backslashes
    ["C:\\runs\\r1\\", "C:\\runs\\r1\\words.json"],
  ];
  it.each(joins)("%s", (runDir, path) => expect(goldenFilePath(runDir, "words.json")).toBe(path));

  const names: [string, string][] = [
    ["/rec/a.trm", "a.trm"],
    ["C:\\rec\\HEARING.WAV", "HEARING.WAV"],
    ["/rec/", "audio.trm"], // nothing after the last separator
  ];
  it.each(names)("%s", (path, name) => expect(goldenFileName(path)).toBe(name));
});

describe("runGolden", () => {
  let files: [string, string][];
  let settingsWritten: UserSettings[];
  let runRequests: unknown[];

  const deps = (result: Partial<RecipeExecutionResult>): GoldenRunDeps => ({
    getUserSettings: async () => ({ email: "a@b", enableAustralianCourtFormatting: false, activeCourtFormatPresetId: "x" }) as UserSettings,
    updateUserSettings: async (s) => void settingsWritten.push(s),
    processAudioFiles: async () => "t-1",
    runRecipe: async (request) => {
      runRequests.push(request);
      return { success: true, executionId: "t-1", executionTime: 1234, stepResults: [], logs: [], ...result };
    },
    writeTextFile: async (path, content) => void files.push([path, content]),
    now: () => new Date("2026-01-02T03:04:05Z"),
  });

  beforeEach(() => {
    files = [];
    settingsWritten = [];
    runRequests = [];
    vi.spyOn(console, "log").mockImplementation(() => {});
  });

  it("a successful run sets the settings, runs in golden mode and writes the four files in order", async () => {
    const words = [{ word: "a", start: 0, end: 1 }];
    await runGolden(base, deps({ data: words, stepResults: [{ stepId: "s", success: true }] as never }));
    expect(settingsWritten).toEqual([{ email: "a@b", enableAustralianCourtFormatting: true, activeCourtFormatPresetId: "builtin/australian-general" }]);
    expect(runRequests).toEqual([
      expect.objectContaining({
        recipeId: "standard-transcription",
        executionId: "t-1",
        goldenMode: true,
        metadata: { goldenCaseId: "case-7", goldenRunId: "run-1", goldenRunDir: "/runs/r1" },
        input: [
          expect.objectContaining({ filePath: "/rec/a.trm", fileName: "a.trm", fileSize: 0, format: "trm", metadata: { goldenRun: true } }),
          expect.objectContaining({ fileName: "B.WAV", format: "wav" }),
        ],
      }),
    ]);
    expect(files.map(([path]) => path)).toEqual(["/runs/r1/stepResults.json", "/runs/r1/settings.snapshot.json", "/runs/r1/words.json", "/runs/r1/pipeline.log"]);
    for (const [, content] of files) expect(content).toBe(`${JSON.stringify(JSON.parse(content), null, 2)}\n`);
    expect(files[1][1]).toBe(`${JSON.stringify({ recipeId: "standard-transcription", caseId: "case-7", trmPaths: base.trmPaths, activeCourtFormatPresetId: "builtin/australian-general" }, null, 2)}\n`);
    expect(JSON.parse(files[3][1])).toEqual({ success: true, wordCount: 1, executionTime: 1234 });
  });

  it("a failed run writes the failure form of pipeline.log, no words.json, and rejects with its error", async () => {
    const logs = [{ timestamp: new Date("2026-01-02T03:04:06Z"), level: "error", message: "step failed" }];
    await expect(runGolden(base, deps({ success: false, error: "ASR failed", logs } as never))).rejects.toThrow("ASR failed");
    expect(files.map(([path]) => path)).toEqual(["/runs/r1/stepResults.json", "/runs/r1/settings.snapshot.json", "/runs/r1/pipeline.log"]);
    expect(files[2][1]).toBe(`${JSON.stringify({ success: false, error: "ASR failed", logs: [{ timestamp: "2026-01-02T03:04:06.000Z", level: "error", message: "step failed" }] }, null, 2)}\n`);
  });

  it("a run without an error text fails as a golden run, and leaves the error out of the log", async () => {
    await expect(runGolden(base, deps({ success: true, data: null }))).rejects.toThrow("Golden recipe run failed");
    expect(JSON.parse(files[2][1])).toEqual({ success: false, logs: [] });
  });
});
