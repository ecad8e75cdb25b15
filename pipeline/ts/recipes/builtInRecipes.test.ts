// The shipped recipes as the engine runs them, on a scripted core: every recipe reaches words,
// its results come in list order, and the standard recipe's volume analysis and mix adapter
// share a wave.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { RecipeEngine } from "../engine/recipeEngine";
import { createAudioLocationFromPath } from "../model/validation";
import { createBuiltInRecipes, describeRecipeSteps, getRecipeTemplate, recipeTemplates } from "./builtInRecipes";

type Fields = Record<string, unknown>;
let calls: string[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const SEGMENTS = [{ start: 0.5, end: 2, text: "Good morning", words: [{ word: "Good", start: 0.5, end: 1 }, { word: "morning", start: 1.1, end: 2 }] }];

/** A core that answers what the steps of the built-in recipes send, for a one-TRM upload. */
function fakeCore() {
  setInvokeBridge(async (name: string, args: Fields) => {
    calls.push(name);
    const path = String(args.filePath ?? "");
    switch (name) {
      case "get_user_settings":
        return { replicateToken: "r8_x", hfToken: "hf_x", enableChunking: true, australianSpelling: false, courtFormatting: false, forcedAlignment: false };
      case "ffprobe_audio":
        return { format: { duration: "60.0" } };
      case "split_audio_channels":
        return { all: `${path}.mix.mp3`, channels: [0, 1, 2, 3].map((ch) => `${path}.ch${ch}.mp3`) };
      case "segment_audio_file":
        return { files: [`${path}.000.mp3`] };
      case "scan_speech_activity":
        return { speechSegments: [{ start: 0.5, end: 2 }], silencePeriods: [], activityIntervals: [{ start: 0.5, end: 2, avgLevel: 0.4 }], firstSpeechStart: 0.5, durationSec: 60, method: "vad" };
      case "upload_file_to_replicate":
        return `https://files.example/${calls.length}`;
      case "create_replicate_prediction":
        return { id: "p1", status: "starting" };
      case "get_replicate_prediction":
        return { id: "p1", status: "succeeded", output: { segments: SEGMENTS } };
      // the speaker levels are read from the recording itself
      case "compute_recording_channel_levels":
        expect(args.recordingPaths).toEqual(["/rec/Court_20240115-0900_A.trm"]);
        return { persisted: false, channelCount: 4, durationSec: 60, channels: [0, 1, 2, 3].map((ch) => ({ channelIndex: ch, rms: [0.1, ch === 0 ? 0.5 : 0.01] })) };
    }
    // the row writes of the steps answer nothing
    if (/^(update_|save_|append_)/.test(name)) return null;
    throw `Command ${name} not found`;
  });
}

describe("built-in recipes", () => {
  it("hold the listed steps; the default recipe shares the standard recipe's step objects", () => {
    const [standard, fallback, full] = createBuiltInRecipes();
    expect(standard.steps).toHaveLength(17);
    expect(fallback.steps).toBe(standard.steps);
    expect(full.steps.map((s) => s.id)).toEqual([
      "multi-trm-channel-chunker",
      "chunk-manifest-to-channel-split-adapter",
      "channel-volume-analysis",
      "channel-split-to-audio-location-full",
      "audio-activity-scanner",
      "activity-to-audio-location-full",
      "whisperx-transcription-chunked",
      "speaker-summary",
      "transcript-sanity-check",
      "save-transcript",
    ]);
    expect(full.description).toContain("4\u2011channel");
    expect(getRecipeTemplate("nope")).toBeUndefined();
    expect([...recipeTemplates.keys()]).toEqual(["standard-transcription", "default-transcription", "full-context-transcription"]);
  });

  it("describes parents as declared, or as the step before", () => {
    const rows = describeRecipeSteps(getRecipeTemplate("standard-transcription")!);
    expect(rows[0]).toMatchObject({ index: 1, id: "multi-trm-channel-chunker", label: "TRM Chunker", dependsOn: [], dependencyMode: "linear" });
    expect(rows[4]).toMatchObject({ index: 5, dependsOn: ["channel-split-to-audio-location-adapter"], dependencyMode: "linear" });
    expect(rows[7]).toMatchObject({ dependsOn: ["whisperx-transcription-chunked", "channel-volume-analysis"], dependencyMode: "explicit" });
  });

  it.each(createBuiltInRecipes().map((recipe) => ({ id: recipe.id, recipe })))("$id runs to words", async ({ recipe }) => {
    fakeCore();
    const engine = new RecipeEngine();
    engine.registerRecipe(recipe);
    const waves: string[][] = [];
    const run = engine.executeRecipe(recipe.id, [createAudioLocationFromPath("/rec/Court_20240115-0900_A.trm")], {
      executionId: "t1",
      progressCallback: (id, _i, _n, state) => {
        if (id === state.running[0]) waves.push(state.running);
      },
    });
    // the recognition polls on timers: let them pass until the run ends
    let settled = false;
    void run.finally(() => (settled = true));
    while (!settled) await vi.advanceTimersByTimeAsync(500);
    const result = await run;
    expect(result.error).toBeUndefined();
    expect(result.success).toBe(true);
    expect((result.data as { word: string }[]).map((w) => w.word)).toEqual(["Good", "morning"]);
    expect(result.stepResults.map((r) => r.stepId)).toEqual(recipe.steps.map((s) => s.id));
    if (recipe.id === "standard-transcription") expect(waves).toContainEqual(["channel-volume-analysis", "channel-split-to-audio-location-adapter"]);
  });
});
