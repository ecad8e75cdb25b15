import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { rollUpUsageFromEvents } from "./events";
import { appendAiUsageEvents, applyUsageAiEventToLedger, persistTranscriptUsageFromRecipe } from "./ledger";
import { captureUsageTrace } from "./captureTrace";

const lines = captureUsageTrace();
afterEach(() => setInvokeBridge());

/** A core that keeps one transcript's ledger and answers every call after a random delay. */
function fakeCore(stored: unknown, options: { failing?: string[] } = {}) {
  const state = { usageEvents: stored, ledger: undefined as Record<string, unknown> | undefined, calls: [] as string[] };
  setInvokeBridge(async (name, args) => {
    state.calls.push(name);
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 5));
    if (options.failing?.includes(name)) throw `${name} failed`;
    if (name === "get_transcript") return { id: args.id, usageEvents: state.usageEvents };
    if (name === "update_transcript_usage_ledger") {
      state.ledger = args;
      state.usageEvents = args.usageEvents;
    }
    return null;
  });
  return state;
}

const asrRow = (n: number) => ({
  idempotencyKey: `asr:t1:chunked:p${n}`,
  kind: "ASR",
  provider: "replicate",
  createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, n)).toISOString(),
  costUsd: 0.01 * (n + 1),
  metadata: { replicate: { predictionId: `p${n}` } },
});

describe("ledger writers", () => {
  it("writers of one transcript started together keep every row", async () => {
    const core = fakeCore("");
    const llm = { ...asrRow(99), idempotencyKey: "llm:t1:q", kind: "LLM_COMPLETION", usageStage: "text-to-text", inputTokens: 40, costUsd: 0.5 };
    await Promise.all([
      ...Array.from({ length: 10 }, (_, n) => applyUsageAiEventToLedger(asrRow(n), { transcriptId: "t1", executionId: "t1", stepId: "chunked" })),
      appendAiUsageEvents("t1", [llm]),
    ]);
    const rows = JSON.parse(core.usageEvents as string) as Record<string, unknown>[];
    expect(rows).toHaveLength(11);
    const totals = rollUpUsageFromEvents(rows);
    expect(core.ledger).toMatchObject({
      id: "t1",
      totalAiCostUsd: totals.totalAiCostUsd,
      totalAsrCostUsd: totals.totalAsrCostUsd,
      totalLlmCostUsd: 0.5,
      totalInputTokens: 40,
      costByStageJson: JSON.stringify(totals.costByStage),
    });
    expect(totals.totalAsrCostUsd).toBeCloseTo(0.55, 12);
    // the ledger is always read from the full row
    expect(core.calls.filter((c) => c === "get_transcript_for_editor")).toEqual([]);
  });

  it("a stored ledger that is not JSON counts as empty", async () => {
    const core = fakeCore("{not json");
    await appendAiUsageEvents("t1", [asrRow(1)]);
    expect(JSON.parse(core.usageEvents as string)).toEqual([asrRow(1)]);
    await appendAiUsageEvents("t1", []);
    expect(core.calls.filter((c) => c === "update_transcript_usage_ledger")).toHaveLength(1);
  });

  it("the end-of-run merge traces each stage and appends its timing event", async () => {
    const core = fakeCore(JSON.stringify([asrRow(0)]));
    const results = [{ stepId: "a" }, { stepId: "asr", metadata: { aiUsage: asrRow(1) } }];
    await persistTranscriptUsageFromRecipe("t1", results, { recipeId: "standard-transcription", executionId: "t1" });
    expect(JSON.parse(core.usageEvents as string)).toHaveLength(2);
    expect(lines.map((l) => l.split(" — ")[1].split(" {")[0])).toEqual([
      "persistTranscriptUsageFromRecipe called (2 step results)",
      "collected 1 usage event(s) from step metadata",
      "writing final recipe usage ledger",
    ]);
    expect(lines[0].startsWith("[tavik:usage] persist_recipe transcript=t1 — ")).toBe(true);
    expect(core.calls.at(-1)).toBe("append_transcript_timing_event");

    lines.length = 0;
    await persistTranscriptUsageFromRecipe("t1", [{ stepId: "a", metadata: {} }], { recipeId: "r", executionId: "t1" });
    expect(lines[1]).toContain('no metadata.aiUsage in any step — ledger unchanged {"stepIds":["a"],"stepsWithMetadata":["a"]}');
  });

  it("a usage event that cannot be parsed or written is traced and swallowed", async () => {
    fakeCore("", { failing: ["update_transcript_usage_ledger"] });
    await applyUsageAiEventToLedger({ kind: "ASR" }, { transcriptId: "t1", stepId: "s" });
    await applyUsageAiEventToLedger(asrRow(1), { transcriptId: "t1", stepId: "s" });
    expect(lines[0]).toBe('[tavik:usage] ledger_sink transcript=t1 step=s — usage.aiEvent could not be parsed — skipped {"rawKeys":["kind"]}');
    expect(lines.at(-1)).toContain('update_transcript_usage_ledger failed {"error":"update_transcript_usage_ledger failed"}');
  });
});
