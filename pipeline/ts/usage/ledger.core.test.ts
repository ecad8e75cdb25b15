// The usage ledger's writers on the real core: the page's and a recipe worker's appends to one
// transcript, started together, keep every row, in the stored form the interface reads.
import { expect, it } from "vitest";
import { getTranscript, processAudioFiles } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import { appendAiUsageEvents, applyUsageAiEventToLedger, persistTranscriptUsageFromRecipe } from "./ledger";

const asrRow = (n: number) => ({
  idempotencyKey: `asr:t:chunked:p${n}`,
  kind: "ASR",
  provider: "replicate",
  createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, n)).toISOString(),
  costUsd: 0.01 * (n + 1),
  metadata: { replicate: { predictionId: `p${n}` } },
});

describeWithCore("usage ledger on the core", () => {
  useCoreBridge();

  it("the page's and a worker's writers started together keep every row and roll up the totals", async () => {
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const llm = { ...asrRow(40), idempotencyKey: "llm:t:q", kind: "LLM_COMPLETION", usageStage: "text-to-text", inputTokens: 40, outputTokens: 7, costUsd: 0.5 };
    const context = { transcriptId: id, executionId: id, stepId: "chunked" };
    await Promise.all([
      // the worker's sink, event by event, and its end-of-run merge of the same rows again
      ...Array.from({ length: 10 }, (_, n) => applyUsageAiEventToLedger(asrRow(n), context)),
      persistTranscriptUsageFromRecipe(id, [{ stepId: "chunked", metadata: { aiUsage: [asrRow(0), asrRow(1)] } }], { recipeId: "r", executionId: id }),
      // the page's language-model feature
      appendAiUsageEvents(id, [llm]),
    ]);
    const row = await getTranscript(id, { full: true, force: true });
    const rows = JSON.parse(row?.usageEvents as string) as Record<string, unknown>[];
    expect(rows.map((r) => r.idempotencyKey)).toEqual([...Array.from({ length: 10 }, (_, n) => `asr:t:chunked:p${n}`), "llm:t:q"]);
    // each row as the interface wrote it, members in their order
    expect(Object.keys(rows[10])).toEqual(Object.keys(llm));
    expect(rows[10]).toEqual(llm);
    // the ten speech rows cost 0.01 + 0.02 + ... + 0.10
    expect(row?.totalAsrCostUsd).toBeCloseTo(0.55, 9);
    expect(row?.totalAiCostUsd).toBeCloseTo(1.05, 9);
    expect(row).toMatchObject({
      totalLlmCostUsd: 0.5,
      totalInputTokens: 40,
      totalOutputTokens: 7,
      lastAiUsageAt: llm.createdAt,
    });
    expect(JSON.parse(row?.costByStageJson as string)).toEqual({ "audio-to-text": expect.closeTo(0.55, 9), "text-to-text": 0.5 });
  });
});
