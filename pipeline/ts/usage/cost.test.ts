import { describe, expect, it } from "vitest";
import { replicateCostFromPrediction, replicatePredictTimeSeconds, replicateUsageCostUsd, summarizeReplicateUsage } from "./cost";
import { captureUsageTrace } from "./captureTrace";
import { usageTraceLine } from "./trace";

const lines = captureUsageTrace();

describe("cost of a prediction", () => {
  const whisperx = "victor-upmeet/whisperx:abc";
  const cases: { what: string; input: Parameters<typeof replicateCostFromPrediction>[0]; cost: number | null }[] = [
    // a reported 0 falls through to the predict-time rate
    { what: "predict time, WhisperX", input: { usage: { total_cost: 0 }, metrics: { predict_time: 100 }, model: whisperx }, cost: 100 * 0.000975 },
    { what: "reported cost", input: { usage: { cost: 0.42 }, metrics: { predict_time: 100 }, model: whisperx }, cost: 0.42 },
    { what: "billing total", input: { usage: { billing: { total_cost: 0.3 } } }, cost: 0.3 },
    { what: "no model takes the rate", input: { metrics: { predict_time: 10 } }, cost: 10 * 0.000975 },
    { what: "audio seconds, default per minute", input: { usage: null, audioSecondsBilled: 600 }, cost: 0.1 },
    { what: "audio seconds, own per minute", input: { audioSecondsBilled: 120, costPerAudioMinute: 0.05 }, cost: 0.1 },
    // a language model is not billed at the GPU rate
    { what: "language model, predict time only", input: { usage: null, metrics: { predict_time: 5 }, model: "meta/meta-llama-3-70b-instruct" }, cost: null },
  ];
  it.each(cases)("$what", ({ input, cost }) => {
    const found = replicateCostFromPrediction(input, { predictionId: "p1" });
    if (cost === null) expect(found).toBeNull();
    else expect(found).toBeCloseTo(cost, 12);
  });

  it("an unpriced language-model row leaves the exact trace line", () => {
    replicateCostFromPrediction({ usage: null, metrics: { predict_time: 5 }, model: "meta/meta-llama-3-70b-instruct" }, { predictionId: "p1", transcriptId: "t1" });
    expect(lines).toEqual([
      '[tavik:usage] parse_cost transcript=t1 prediction=p1 — Replicate usage null — could not estimate cost (no predict_time or audio duration) {"predictSec":5,"usageSummary":{"shape":"null","raw":null}}',
    ]);
  });

  it("estimates say how they were made", () => {
    replicateCostFromPrediction({ audioSecondsBilled: 600 }, {});
    expect(lines).toEqual(['[tavik:usage] parse_cost — estimated costUsd from audio duration {"audioSecondsBilled":600,"costPerMinute":0.01,"costUsd":0.1}']);
  });

  const usages: { what: string; usage: unknown; cost: number | null; trace?: string }[] = [
    { what: "absent", usage: undefined, cost: null },
    { what: "text", usage: "0.5", cost: null, trace: 'usage payload is not an object {"usageType":"string"}' },
    { what: "NaN then cost", usage: { total_cost: Number.NaN, cost: 0.2 }, cost: 0.2 },
    { what: "no field", usage: { seconds: 3 }, cost: null, trace: "no parseable USD field on Replicate usage" },
  ];
  it.each(usages)("reported usage: $what", ({ usage, cost, trace }) => {
    expect(replicateUsageCostUsd(usage, { predictionId: "p" })).toBe(cost);
    if (trace) expect(lines[0]).toContain(trace);
    else expect(lines).toEqual([]);
  });

  const metrics: { what: string; metrics: unknown; seconds: number | null }[] = [
    { what: "camelCase", metrics: { predictTime: 7 }, seconds: 7 },
    // a negative predict time gives way to the total time
    { what: "negative predict time", metrics: { predict_time: -1, total_time: 9 }, seconds: 9 },
    { what: "total time camelCase", metrics: { totalTime: 4 }, seconds: 4 },
    { what: "not an object", metrics: 5, seconds: null },
    { what: "nothing usable", metrics: { predict_time: "5" }, seconds: null },
  ];
  it.each(metrics)("predict time: $what", ({ metrics: value, seconds }) => {
    expect(replicatePredictTimeSeconds(value)).toBe(seconds);
  });

  it("usage summaries", () => {
    expect(summarizeReplicateUsage(3)).toEqual({ shape: "number", raw: 3 });
    expect(summarizeReplicateUsage({ cost: 1, billing: { total_cost: 2 } })).toEqual({ keys: ["cost", "billing"], total_cost: undefined, cost: 1, billing_total_cost: 2 });
  });
});

describe("trace line", () => {
  it("a long data object is cut at 1200 characters with its full length", () => {
    const data = { blob: "x".repeat(5000 - '{"blob":""}'.length) };
    const line = usageTraceLine("tag", "msg", data);
    expect(JSON.stringify(data)).toHaveLength(5000);
    expect(line).toBe(`[tavik:usage] tag — msg ${JSON.stringify(data).slice(0, 1200)}… (5000 chars)`);
  });
  it("no data, empty data and data that is no JSON", () => {
    expect(usageTraceLine("t", "m")).toBe("[tavik:usage] t — m");
    expect(usageTraceLine("t", "m", {}, { stepId: "s" })).toBe("[tavik:usage] t step=s — m");
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    expect(usageTraceLine("t", "m", looped)).toBe("[tavik:usage] t — m [object Object]");
  });
});
