// The recipe worker's bridge over Node's MessageChannel. Each fake worker loads its own copy of
// the recipe package and command client (as a real worker does), so its invoke bridge is its own.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getTranscript, type InvokeArgs, setInvokeBridge, setTranscriptRowCache } from "../../../ui/client";
import { createAudioLocationFromPath } from "../model/validation";
import type { RecipeExecutionResult } from "../model/records";
import { buildRecipeFromRows } from "../recipes/recipeBuilder";
import { executeRecipe } from "./executeRecipe";
import { setRecipeFfmpegGoldenDirect } from "../invoke/recipeFfmpeg";
import { configureRecipeWorkers, type RecipeWorkerLike, shouldUseRecipeWorker } from "./recipeWorkerClient";

type Mode = "ok" | "fail-load" | "die-mid-run";
let calls: { name: string; args: InvokeArgs }[];
let workers: FakeWorker[];
let lines: string[];

class FakeWorker extends EventTarget implements RecipeWorkerLike {
  terminated = false;
  private readonly host: Promise<typeof import("./recipeWorkerHost")>;

  constructor(private readonly mode: Mode) {
    super();
    vi.resetModules();
    this.host = import("./recipeWorkerHost");
    if (mode === "fail-load") queueMicrotask(() => this.dispatchEvent(new Event("error")));
    else void this.host.then(() => this.emit({ type: "ready" }));
  }

  postMessage(message: unknown): void {
    if (this.mode === "fail-load") return;
    if (this.mode === "die-mid-run") {
      // the worker dies once the run has sent its first command
      void this.host.then(() => setTimeout(() => this.dispatchEvent(Object.assign(new Event("error"), { message: "" })), 30));
    }
    void this.host.then((h) => h.handleRecipeWorkerMessage(message, (reply) => this.emit(reply)));
  }

  private emit(data: unknown) {
    if (!this.terminated) queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data })));
  }

  terminate() {
    this.terminated = true;
  }
}

const WORDS_SEGMENTS = [{ start: 0, end: 1, text: "Good day", words: [{ word: "Good", start: 0, end: 0.5 }, { word: "day", start: 0.5, end: 1 }] }];

/** The core behind the interface thread; forwarded commands land here too. */
async function fakeCore(name: string, args: InvokeArgs): Promise<unknown> {
  calls.push({ name, args });
  await new Promise((r) => setTimeout(r, 5));
  switch (name) {
    case "get_user_settings":
      return { replicateToken: "r8_x", hfToken: "" };
    case "upload_file_to_replicate":
      // long enough for the dying worker to die in it
      await new Promise((r) => setTimeout(r, 100));
      return "https://files.example/a";
    case "create_replicate_prediction":
      return { id: "p1", status: "succeeded" };
    case "get_replicate_prediction":
      // a reported cost ends the cost polls at once
      return { id: "p1", status: "succeeded", output: { segments: WORDS_SEGMENTS }, metrics: { predict_time: 2 } };
    case "get_transcript_for_editor":
    case "get_transcript":
      return { id: args.id, duration: 1, fileUrl: "/r/a.mp3", channelFiles: null };
  }
  return null;
}

function useWorkers(...modes: Mode[]) {
  let next = 0;
  configureRecipeWorkers({
    createWorker: () => {
      const worker = new FakeWorker(modes[Math.min(next++, modes.length - 1)]);
      workers.push(worker);
      return worker;
    },
    perform: fakeCore,
  });
}

beforeEach(() => {
  calls = [];
  workers = [];
  lines = [];
  setInvokeBridge(fakeCore);
  for (const level of ["log", "info", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation((...parts: unknown[]) => void lines.push(parts.map(String).join(" ")));
});
afterEach(() => {
  configureRecipeWorkers();
  setInvokeBridge();
  vi.restoreAllMocks();
});

const firstFileRecipe = () => buildRecipeFromRows([{ paletteKey: "array-to-first", dependsOnIndices: [] }]);
const wordsRecipe = () =>
  buildRecipeFromRows([
    { paletteKey: "array-to-first", dependsOnIndices: [] },
    { paletteKey: "whisperx-transcription", dependsOnIndices: [0] },
  ]);
const run = (path: string, id: string, recipe = firstFileRecipe()) =>
  executeRecipe({ recipeId: recipe.id, customRecipe: recipe, executionId: id, input: [createAudioLocationFromPath(path)] });
const named = (name: string) => calls.filter((c) => c.name === name);

describe("recipe worker", () => {
  it("two runs in flight each get a worker and settle with their own result; a custom recipe crosses as data", async () => {
    useWorkers("ok");
    const [a, b] = await Promise.all([run("/r/a.mp3", "t1"), run("/r/b.mp3", "t2")]);
    expect(workers).toHaveLength(2);
    for (const [result, path, id] of [[a, "/r/a.mp3", "t1"], [b, "/r/b.mp3", "t2"]] as [RecipeExecutionResult, string, string][]) {
      expect(result.executionId).toBe(id);
      // the rebuilt palette step ran in the worker
      expect(result.stepResults.map((r) => r.stepId)).toEqual(["adhoc_array-to-first_0"]);
      expect((result.data as { filePath: string }).filePath).toBe(path);
    }
    // the statuses of both runs reached the core through the interface thread
    expect(named("update_transcript_status").map((c) => c.args.id).sort()).toEqual(["t1", "t1", "t2", "t2"]);
    // an idle worker is taken again
    await run("/r/c.mp3", "t3");
    expect(workers).toHaveLength(2);
    expect(lines).toEqual([]);
  });

  it("golden-direct mode and a step the palette did not make keep the run here, without a warning", async () => {
    useWorkers("ok");
    setRecipeFfmpegGoldenDirect(true);
    expect(shouldUseRecipeWorker()).toBe(false);
    setRecipeFfmpegGoldenDirect(false);
    expect(shouldUseRecipeWorker()).toBe(true);
    const recipe = firstFileRecipe();
    delete recipe.steps[0].paletteKey;
    const result = await run("/r/a.mp3", "t1", recipe);
    expect(result.stepResults.map((r) => r.stepId)).toEqual(["adhoc_array-to-first_0"]);
    expect([workers, lines]).toEqual([[], []]);
  });

  it("a worker that fails to load runs the request here, once, with the warning", async () => {
    useWorkers("fail-load");
    const result = await run("/r/a.mp3", "t1");
    expect(result.stepResults.map((r) => r.stepId)).toEqual(["adhoc_array-to-first_0"]);
    expect(lines).toEqual(["[tavik:recipe] worker unavailable — running on main thread"]);
    expect(workers[0].terminated).toBe(true);
  });

  it('a worker that dies mid-run rejects it with "Recipe worker failed", records it, and is replaced', async () => {
    useWorkers("die-mid-run", "ok");
    await expect(run("/r/a.mp3", "t1", wordsRecipe())).rejects.toThrow("Recipe worker failed");
    expect(named("update_transcript_error").map((c) => c.args)).toContainEqual({ id: "t1", errorMessage: "Recipe worker failed" });
    expect(workers[0].terminated).toBe(true);
    await run("/r/b.mp3", "t2");
    expect(workers).toHaveLength(2);
  });

  it("a forwarded command naming a transcript drops the interface's cached row", async () => {
    useWorkers("ok");
    setTranscriptRowCache("t1", { id: "t1", filename: "cached" } as never);
    await run("/r/a.mp3", "t1");
    const before = calls.length;
    await getTranscript("t1");
    expect(calls.slice(before).map((c) => c.name)).toEqual(["get_transcript_for_editor"]);
  });

  // the worker's copy has no bridge once its run has ended: a sync sent after "done" never arrives
  it("the package sync is sent before the run reports done", async () => {
    useWorkers("ok");
    const result = await run("/r/a.mp3", "t1", wordsRecipe());
    expect(result.success).toBe(true);
    expect((result.data as { word: string }[]).map((w) => w.word)).toEqual(["Good", "day"]);
    expect(named("schedule_tavik_document_sync").map((c) => c.args)).toEqual([{ transcriptId: "t1" }]);
  });
});
