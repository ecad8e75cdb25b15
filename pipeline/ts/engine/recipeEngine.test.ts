import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStepOutput, type MetadataEvent, type Recipe, type RecipeStep, type StepInput } from "../model/records";
import { RecipeEngine, generateExecutionId, validateRecipeForExecution } from "./recipeEngine";
import { setUsageTraceSink } from "../usage/trace";
import { summarizeStepOutcomeMetadata } from "./stepOutcome";

beforeEach(() => {
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

type StepSpec = Partial<RecipeStep> & { id: string; output?: (input: StepInput) => unknown; fails?: string };

function step(spec: StepSpec): RecipeStep {
  return {
    name: spec.id.toUpperCase(),
    inputType: "WordJsonArray",
    outputType: "WordJsonArray",
    ...spec,
    run:
      spec.run ??
      (async (input) => {
        await new Promise((resolve) => setTimeout(resolve, 1));
        return createStepOutput(spec.output ? spec.output(input) : input.data, { stepId: spec.id, error: spec.fails });
      }),
  };
}

function recipe(steps: RecipeStep[], extra: Partial<Recipe> = {}): Recipe {
  return { id: "r", name: "R", description: "", inputType: "WordJsonArray", outputType: "WordJsonArray", steps, ...extra };
}

function engineWith(r: Recipe) {
  const events: { event: MetadataEvent; stepId: string }[] = [];
  const engine = new RecipeEngine();
  engine.registerRecipe(r);
  engine.registerMetadataSink({ id: "seen", handle: async (event, context) => void events.push({ event, stepId: context.stepId }) });
  return { engine, events };
}

describe("recipe check", () => {
  const cases: { why: string; steps: RecipeStep[]; error?: string }[] = [
    { why: "no steps", steps: [], error: "Recipe 'r' has no steps" },
    { why: "an unknown parent", steps: [step({ id: "a", dependsOn: ["x"] })], error: "Recipe 'r': step 'a' depends on unknown step 'x'" },
    {
      why: "no parent gives the input",
      steps: [step({ id: "a", outputType: "AudioLocation" }), step({ id: "b" })],
      error: "Recipe 'r': step 'b' expects input 'WordJsonArray' but no dependency provides it",
    },
    // an incompatible parent beside a compatible one only orders the run
    { why: "mixed parents", steps: [step({ id: "a" }), step({ id: "c", outputType: "ChannelSplitOutput" }), step({ id: "b", dependsOn: ["a", "c"] })] },
    // a cycle is only found when the run deadlocks
    { why: "a cycle", steps: [step({ id: "a", dependsOn: ["b"] }), step({ id: "b", dependsOn: ["a"] })] },
  ];
  it.each(cases)("$why", ({ steps, error }) => {
    const check = () => validateRecipeForExecution(recipe(steps));
    if (error) expect(check).toThrow(error);
    else expect(check).not.toThrow();
  });

  it("a failed check stores nothing", () => {
    const engine = new RecipeEngine();
    expect(() => engine.registerRecipe(recipe([]))).toThrow();
    expect(engine.getRecipes()).toEqual([]);
  });
});

describe("recipe run", () => {
  // an empty dependsOn means the step before: independent steps name a common root
  const root = step({ id: "root" });

  it("runs a linear recipe, and the opening log entry carries the first step", async () => {
    const { engine } = engineWith(recipe([step({ id: "a", output: () => ["x"] }), step({ id: "b", output: (input) => [...(input.data as string[]), "y"] })]));
    const result = await engine.executeRecipe("r", []);
    expect(result).toMatchObject({ success: true, data: ["x", "y"] });
    expect(result.logs[0]).toMatchObject({ message: "Starting recipe execution: R", stepId: "a", stepName: "A" });
    expect(result.stepResults.map((r) => r.stepId)).toEqual(["a", "b"]);
  });

  it("an array input gathers its parents in dependsOn order", async () => {
    const parents = ["p1", "p2", "p3"].map((id) => step({ id, dependsOn: ["root"], output: () => [id] }));
    // the later parents finish first: gathering follows dependsOn, not completion
    parents[0].run = async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      return createStepOutput(["p1"]);
    };
    const gather = step({ id: "g", inputType: "WordJsonArrayArray", dependsOn: ["p3", "p1", "p2"], output: (input) => input.data });
    const { engine } = engineWith(recipe([root, ...parents, gather]));
    expect((await engine.executeRecipe("r", [])).data).toEqual([["p3"], ["p1"], ["p2"]]);
  });

  const parentOutputs: { why: string; second: unknown; error?: string }[] = [
    { why: "equal JSON is one value", second: [{ w: 1 }] },
    { why: "different JSON fails", second: [{ w: 2 }], error: "Recipe 'r': step 'c' has multiple parents with mismatched outputs" },
  ];
  it.each(parentOutputs)("two parents of the same type: $why", async ({ second, error }) => {
    const { engine } = engineWith(
      recipe([root, step({ id: "a", dependsOn: ["root"], output: () => [{ w: 1 }] }), step({ id: "b", dependsOn: ["root"], output: () => second }), step({ id: "c", dependsOn: ["a", "b"] })]),
    );
    const result = await engine.executeRecipe("r", []);
    if (error) expect(result).toMatchObject({ success: false, error });
    else expect(result).toMatchObject({ success: true, data: [{ w: 1 }] });
  });

  it("a step waits for an incompatible parent too, and takes the compatible one's data", async () => {
    const { engine } = engineWith(
      recipe([root, step({ id: "w", dependsOn: ["root"], output: () => ["word"] }), step({ id: "s", dependsOn: ["root"], outputType: "ChannelSplitOutput", output: () => ({ split: 1 }) }), step({ id: "x", dependsOn: ["s", "w"] })]),
    );
    expect((await engine.executeRecipe("r", [])).data).toEqual(["word"]);
  });

  it("a cycle fails the run as a deadlock", async () => {
    const { engine } = engineWith(recipe([step({ id: "a", dependsOn: ["b"] }), step({ id: "b", dependsOn: ["a"] })]));
    expect(await engine.executeRecipe("r", [])).toMatchObject({ success: false, error: "Recipe 'r': dependency deadlock (remaining: a, b)" });
  });

  const widths: { maxConcurrency?: number; waves: number[] }[] = [
    { maxConcurrency: undefined, waves: [4, 2] },
    { maxConcurrency: 0, waves: [1, 1, 1, 1, 1, 1] },
    { maxConcurrency: 3, waves: [3, 3] },
  ];
  it.each(widths)("maxConcurrency $maxConcurrency runs waves of $waves", async ({ maxConcurrency, waves }) => {
    const steps = Array.from({ length: 6 }, (_, n) => step({ id: `s${n}`, dependsOn: ["root"] }));
    const { engine } = engineWith(recipe([root, ...steps], { maxConcurrency }));
    const running: string[][] = [];
    await engine.executeRecipe("r", [], { progressCallback: (id, _i, _n, state) => id.startsWith("s") && running.push(state.running) });
    const distinct = running.filter((list, n) => n === 0 || list !== running[n - 1]).map((list) => list.join());
    expect([...new Set(distinct)].map((list) => list.split(",").length)).toEqual(waves);
  });

  it("a step whose output carries an error fails the run with it", async () => {
    const { engine, events } = engineWith(recipe([step({ id: "a", fails: "bad" }), step({ id: "b" })]));
    const progress: string[] = [];
    const result = await engine.executeRecipe("r", [], { progressCallback: (id) => progress.push(id) });
    expect(result).toMatchObject({ success: false, error: "bad", stepResults: [{ stepId: "a", success: false, error: "bad" }] });
    const timings = events.filter((e) => e.event.kind === "timing.step");
    expect(timings).toHaveLength(1);
    expect(timings[0].event.value).toMatchObject({ stepId: "a", success: false });
    expect(progress).toEqual(["a", "ERROR"]);
  });

  it("a failed output without a text fails with the step's name", async () => {
    const failing = step({ id: "a", run: async () => ({ data: null, success: false, timestamp: new Date() }) });
    const { engine } = engineWith(recipe([failing]));
    expect(await engine.executeRecipe("r", [])).toMatchObject({ success: false, error: "Step A failed" });
  });

  it("an unknown recipe id throws", async () => {
    await expect(new RecipeEngine().executeRecipe("nope", [])).rejects.toThrow("Recipe 'nope' not found");
  });

  it("run metadata: merged after a wave, without the emit callback; events, outcome and callbacks in order", async () => {
    const order: string[] = [];
    const a = step({
      id: "channel-volume-analysis",
      run: async (input) => {
        (input.metadata?.__tavikEmit as (e: MetadataEvent) => void)({ kind: "custom", value: 1 });
        return createStepOutput([], { metadata: { rmsMode: "full", channelCount: 4, shared: "a", __tavikEmit: "x" } });
      },
    });
    let seen: Record<string, unknown> | undefined;
    const b = step({
      id: "b",
      run: async (input) => {
        seen = input.metadata;
        return createStepOutput([], { metadata: { shared: "b" } });
      },
    });
    const engine = new RecipeEngine();
    engine.registerRecipe(recipe([a, b]));
    engine.registerMetadataSink({ id: "broken", handle: async () => Promise.reject(new Error("sink down")) });
    engine.registerMetadataSink({ id: "order", handle: async (event, context) => void order.push(`${context.stepId}:${event.kind}`) });
    const result = await engine.executeRecipe("r", [], {
      metadata: { start: true },
      stepResultCallback: () => order.push("results"),
      onStepOutput: (id) => void order.push(`output:${id}`),
      onRecipeComplete: () => void order.push("complete"),
    });
    expect(result.success).toBe(true);
    expect(seen).toMatchObject({ start: true, rmsMode: "full", shared: "a" });
    expect(Object.keys(seen ?? {})).toEqual(["start", "rmsMode", "channelCount", "shared", "__tavikEmit"]);
    expect(typeof seen?.__tavikEmit).toBe("function");
    expect(order).toEqual([
      "channel-volume-analysis:custom",
      "channel-volume-analysis:timing.step",
      "channel-volume-analysis:recipe.stepOutcome",
      "results",
      "output:channel-volume-analysis",
      "b:timing.step",
      "results",
      "output:b",
      "complete",
    ]);
  });

  it("billable usage rows become usage.aiEvent before the callbacks, and the final pass comes after onRecipeComplete", async () => {
    const row = { idempotencyKey: "asr:t:s:p1", kind: "ASR", provider: "replicate", costUsd: 0.02, metadata: { replicate: { predictionId: "p1" } } };
    const { engine, events } = engineWith(recipe([step({ id: "s", run: async () => createStepOutput([], { metadata: { aiUsage: [row] } }) })]));
    const order: string[] = [];
    const fetches: string[] = [];
    await engine.executeRecipe("r", [], {
      executionId: "t",
      stepResultCallback: () => order.push(`results after ${events.map((e) => e.event.kind).join("+")}`),
      onRecipeComplete: () => void order.push(`complete after ${fetches.length} fetch(es)`),
      fetchReplicatePredictionForCost: async (id) => {
        fetches.push(id);
        order.push("fetch");
        return { usage: { total_cost: 0.02 }, metrics: {}, requestId: null };
      },
    });
    expect(order).toEqual(["fetch", "results after timing.step+usage.aiEvent", "complete after 1 fetch(es)", "fetch"]);
  });

  it.each([
    {
      why: "billable rows",
      row: { idempotencyKey: "asr:t:s:p1", costUsd: 0.02, metadata: { replicate: { predictionId: "p1" } } },
      line: '— step completed — 1 aiUsage row(s), 1 billable for usage.aiEvent {"stepName":"S","costs":[{"costUsd":0.02,"idempotencyKey":"asr:t:s:p1"}]}',
    },
    { why: "none billable", row: { idempotencyKey: "k", costUsd: 0 }, line: '— aiUsage rows present but none passed shouldDispatchUsageAiEvent {"stepName":"S"}' },
  ])("the usage_dispatch trace line names the step and its costs: $why", async ({ row, line }) => {
    const lines: string[] = [];
    setUsageTraceSink((text) => void lines.push(text));
    vi.spyOn(console, "info").mockImplementation(() => {});
    const { engine } = engineWith(recipe([step({ id: "s", run: async () => createStepOutput([], { metadata: { aiUsage: [row] } }) })]));
    await engine.executeRecipe("r", [], { executionId: "t", fetchReplicatePredictionForCost: async () => null });
    setUsageTraceSink();
    expect(lines.filter((text) => text.includes("usage_dispatch")).map((text) => text.slice(text.indexOf("— ")))).toEqual([line]);
  });
});

describe("outcome summary and ids", () => {
  const cases: { stepId: string; metadata: unknown; summary: unknown }[] = [
    { stepId: "multi-trm-channel-chunker", metadata: { splitStrategy: "single-trm", trmCount: 1, x: 1 }, summary: { splitStrategy: "single-trm", trmCount: 1, concatCompatible: undefined, singleTrackGeneric: undefined } },
    { stepId: "transcript-segment-cleanup", metadata: { segmentCleanupRemovedBreakTokens: 2 }, summary: { removedBreakTokens: 2, mergedBoundaries: undefined, addedBoundaries: undefined, inputWordCount: undefined, outputWordCount: undefined } },
    { stepId: "other", metadata: { reason: "golden" }, summary: { skipped: undefined, reason: "golden" } },
    { stepId: "other", metadata: { x: 1 }, summary: undefined },
    { stepId: "channel-volume-analysis", metadata: "text", summary: undefined },
  ];
  it.each(cases)("$stepId $metadata", ({ stepId, metadata, summary }) => {
    expect(summarizeStepOutcomeMetadata(stepId, metadata)).toEqual(summary);
  });

  it("execution ids", () => {
    expect(generateExecutionId()).toMatch(/^exec_\d{13}_[0-9a-z]{1,9}$/);
  });
});
