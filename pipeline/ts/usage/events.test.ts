import { describe, expect, it } from "vitest";
import {
  collectAiUsageFromStepResults,
  parseAiUsageEventRecord,
  shouldDispatchUsageAiEvent,
} from "./events";

const base = { idempotencyKey: "asr:t:s:p1", kind: "ASR", provider: "replicate" };

describe("normalising a row", () => {
  it("fills every field in order from the row, the context and the defaults", () => {
    const row = parseAiUsageEventRecord({ ...base, createdAt: "2026-01-01T00:00:00Z", costUsd: 0.2 }, { transcriptId: "t", executionId: "t", stepId: "s" });
    expect(Object.keys(row!)).toEqual([
      "id", "clientEventId", "idempotencyKey", "kind", "provider", "model", "createdAt", "transcriptId", "executionId",
      "recipeIdSnapshot", "stepIdSnapshot", "stepOrder", "inputTokens", "outputTokens", "totalTokens", "audioSecondsBilled",
      "costUsd", "externalRequestId", "providerStatus", "providerCreatedAt", "providerStartedAt", "providerCompletedAt",
      "metadata", "sourceDevice", "usageStage",
    ]);
    expect(row).toMatchObject({
      id: "evt_asr:t:s:p1",
      clientEventId: "evt_asr:t:s:p1",
      transcriptId: "t",
      recipeIdSnapshot: null,
      stepIdSnapshot: "s",
      stepOrder: null,
      costUsd: 0.2,
      sourceDevice: "desktop",
      usageStage: "audio-to-text",
    });
  });

  const rows: { what: string; raw: unknown; expected: Record<string, unknown> | null }[] = [
    { what: "not an object", raw: "x", expected: null },
    { what: "no provider", raw: { idempotencyKey: "k", kind: "ASR" }, expected: null },
    // the producer's id serves both ids
    { what: "client id only", raw: { ...base, clientEventId: "c1" }, expected: { id: "c1", clientEventId: "c1" } },
    { what: "unknown kind", raw: { ...base, kind: "OTHER" }, expected: { usageStage: null } },
    { what: "own order kept", raw: { ...base, stepOrder: 3 }, expected: { stepOrder: 3 } },
  ];
  it.each(rows)("$what", ({ raw, expected }) => {
    const row = parseAiUsageEventRecord(raw, { transcriptId: "t", stepId: "s", stepOrder: 9 });
    if (expected === null) expect(row).toBeNull();
    else expect(row).toMatchObject(expected);
  });

  it("collecting counts positions over every step result and takes a single row as a list", () => {
    const rows = collectAiUsageFromStepResults(
      [
        { stepId: "a" },
        { stepId: "b", metadata: { aiUsage: { ...base, idempotencyKey: "k1" } } },
        { stepId: "c", metadata: { aiUsage: [{ ...base, idempotencyKey: "k2" }, { bad: true }] } },
      ],
      { recipeId: "r", transcriptId: "t", executionId: "t" },
    );
    expect(rows.map((r) => [r.idempotencyKey, r.stepIdSnapshot, r.stepOrder, r.recipeIdSnapshot])).toEqual([
      ["k1", "b", 1, "r"],
      ["k2", "c", 2, "r"],
    ]);
  });
});

describe("billable rows", () => {
  const billable: { what: string; row: unknown; dispatch: boolean }[] = [
    { what: "replicate prediction", row: { metadata: { replicate: { predictionId: "p" } } }, dispatch: true },
    { what: "plain prediction id", row: { metadata: { predictionId: "p" } }, dispatch: true },
    { what: "request id", row: { externalRequestId: "r" }, dispatch: true },
    // sent only by the end-of-run merge
    { what: "neither", row: { metadata: { replicate: { predictionId: "" } } }, dispatch: false },
  ];
  it.each(billable)("dispatch: $what", ({ row, dispatch }) => {
    expect(shouldDispatchUsageAiEvent(row)).toBe(dispatch);
  });
});
