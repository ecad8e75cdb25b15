import { afterEach, describe, expect, it } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { appendAiUsageEvents, applyUsageAiEventToLedger, persistTranscriptUsageFromRecipe } from "./ledger";
import { captureUsageTrace } from "./captureTrace";

const lines = captureUsageTrace();
afterEach(() => setInvokeBridge());

/** A core that records the rows appended to one transcript's ledger and answers after a random delay. */
function fakeCore(options: { failing?: string[] } = {}) {
  const state = { appended: [] as Record<string, unknown>[], calls: [] as string[] };
  setInvokeBridge(async (name, args) => {
    state.calls.push(name);
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 5));
    if (options.failing?.includes(name)) throw `${name} failed`;
    if (name === "append_transcript_usage_events") {
      state.appended.push(...(JSON.parse(args.eventsJson as string) as Record<string, unknown>[]));
      return { eventCount: state.appended.length, totalAiCostUsd: 0.5, totalAsrCostUsd: null, totalLlmCostUsd: 0.5, costByStageJson: '{"text-to-text":0.5}' };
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
  it("rows go to the core's append as one JSON list per writer; an empty list sends nothing", async () => {
    const core = fakeCore();
    await appendAiUsageEvents("t1", [asrRow(1), asrRow(2)]);
    await appendAiUsageEvents("t1", []);
    expect(core.calls).toEqual(["append_transcript_usage_events"]);
    expect(core.appended).toEqual([asrRow(1), asrRow(2)]);
  });

  it("the end-of-run merge traces each stage and appends its timing event", async () => {
    const core = fakeCore();
    const results = [{ stepId: "a" }, { stepId: "asr", metadata: { aiUsage: asrRow(1) } }];
    await persistTranscriptUsageFromRecipe("t1", results, { recipeId: "standard-transcription", executionId: "t1" });
    expect(core.appended).toHaveLength(1);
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
    fakeCore({ failing: ["append_transcript_usage_events"] });
    await applyUsageAiEventToLedger({ kind: "ASR" }, { transcriptId: "t1", stepId: "s" });
    await applyUsageAiEventToLedger(asrRow(1), { transcriptId: "t1", stepId: "s" });
    expect(lines[0]).toBe('[tavik:usage] ledger_sink transcript=t1 step=s — usage.aiEvent could not be parsed — skipped {"rawKeys":["kind"]}');
    expect(lines.at(-1)).toContain('update_transcript_usage_ledger failed {"error":"append_transcript_usage_events failed"}');
  });
});
