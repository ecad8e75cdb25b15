import { afterEach, describe, expect, it, vi } from "vitest";
import { enrichReplicateAiUsageCostsInMetadata, enrichStepResultsWithReplicateCosts, type PredictionCostFetcher } from "./enrich";
import { captureUsageTrace } from "./captureTrace";

const lines = captureUsageTrace();
afterEach(() => vi.useRealTimers());

const row = (predictionId?: string) => ({
  idempotencyKey: `asr:t:s:${predictionId}`,
  kind: "ASR",
  provider: "replicate",
  model: "whisperx",
  transcriptId: "t",
  costUsd: null,
  metadata: { replicate: predictionId ? { predictionId, requestId: "req-0" } : {} },
});

describe("polling for late costs", () => {
  it("a single row stays a single row; the poll waits between attempts and stops at a cost", async () => {
    vi.useFakeTimers();
    const answers = [null, { usage: { total_cost: 0 }, metrics: null, requestId: "req-1" }, { usage: { total_cost: 0.05 }, metrics: { predict_time: 3 }, requestId: null }];
    const fetch = vi.fn<PredictionCostFetcher>(async () => answers.shift() ?? null);
    const pending = enrichReplicateAiUsageCostsInMetadata({ aiUsage: row("p1"), other: 1 }, fetch, { pollAttempts: 5, pollDelayMs: 900 });
    await vi.advanceTimersByTimeAsync(900 * 4);
    const metadata = await pending;
    expect(fetch).toHaveBeenCalledTimes(3);
    const enriched = metadata!.aiUsage as Record<string, unknown>;
    expect(Array.isArray(enriched)).toBe(false);
    expect(enriched).toMatchObject({ costUsd: 0.05, externalRequestId: "req-1" });
    expect(enriched.metadata).toMatchObject({
      replicate: { predictionId: "p1", requestId: "req-1", usage: { total_cost: 0.05 }, metrics: { predict_time: 3 } },
      replicatePay: { predictionId: "p1", requestId: "req-1", pollAttempt: 3, polledAt: expect.any(String) },
    });
    expect(metadata!.other).toBe(1);
    expect(lines.at(-1)).toContain("enrichment finished with cost");
  });

  it("rows without a Replicate prediction give back the same metadata", async () => {
    const metadata = { aiUsage: [row(), { ...row("p"), provider: "other" }] };
    const fetch = vi.fn<PredictionCostFetcher>();
    expect(await enrichReplicateAiUsageCostsInMetadata(metadata, fetch)).toBe(metadata);
    expect(fetch).not.toHaveBeenCalled();
    expect(lines[0]).toContain("replicate row skipped — no predictionId in metadata");
    expect(await enrichReplicateAiUsageCostsInMetadata({}, fetch)).toBeUndefined();
  });

  it("a fetch that fails every time leaves the cost as it was", async () => {
    const fetch = vi.fn<PredictionCostFetcher>(async () => {
      throw new Error("offline");
    });
    const metadata = await enrichReplicateAiUsageCostsInMetadata({ aiUsage: [{ ...row("p"), costUsd: 0.01 }] }, fetch, { pollAttempts: 2, pollDelayMs: 0 });
    expect((metadata!.aiUsage as Record<string, unknown>[])[0].costUsd).toBe(0.01);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("the final pass keeps the order and leaves a failing step unchanged", async () => {
    const failing = { stepId: "bad", metadata: { get aiUsage(): unknown { throw new Error("boom"); } } };
    const results: { stepId: string; metadata?: unknown }[] = [{ stepId: "plain" }, failing, { stepId: "asr", metadata: { aiUsage: [row("p")] } }];
    const fetch: PredictionCostFetcher = async () => ({ usage: { total_cost: 0.3 }, metrics: null, requestId: null });
    const enriched = await enrichStepResultsWithReplicateCosts(results, fetch, { pollDelayMs: 0 });
    expect(enriched[0]).toBe(results[0]);
    expect(enriched[1]).toBe(failing);
    expect((enriched[2].metadata as { aiUsage: { costUsd: number }[] }).aiUsage[0].costUsd).toBe(0.3);
    expect(lines.some((l) => l.includes("step enrich failed"))).toBe(true);
    expect(lines[0]).toBe('[tavik:usage] enrich_recipe — final cost pass over 3 step result(s) {"pollAttempts":8,"pollDelayMs":0}');
  });
});
