// The three writers of a transcript's usage ledger: the end-of-run merge of every step's rows,
// the per-event update of the recipe's metadata sink, and the append of language-model features.
// The page and every recipe worker append through the core, which reads, merges and writes the
// stored list in one transaction, so no writer's rows are lost to another's.
import { appendTranscriptTimingEvent, appendTranscriptUsageEvents, type UsageLedgerTotals } from "../../../ui/client";
import {
  type AiUsageEvent,
  collectAiUsageFromStepResults,
  parseAiUsageEventRecord,
  type StepResultLike,
  type UsageRow,
} from "./events";
import { isRecord } from "./cost";
import { usageTraceLog } from "./trace";

/** Appends the rows to the stored ledger; resolves to the ledger's totals afterwards. */
const mergeIntoLedger = (transcriptId: string, rows: readonly UsageRow[]): Promise<UsageLedgerTotals> =>
  appendTranscriptUsageEvents(transcriptId, JSON.stringify(rows));

async function appendUsageTimingEvent(transcriptId: string, phase: string, ledger: UsageLedgerTotals): Promise<void> {
  const value = { phase, totalAiCostUsd: ledger.totalAiCostUsd, eventCount: ledger.eventCount, at: Date.now() };
  try {
    await appendTranscriptTimingEvent(transcriptId, { kind: "usage.trace", value });
  } catch {
    // the ledger is written; a missing trace event loses nothing
  }
}

/** Adds already normalised rows to the ledger and rewrites its totals. */
export async function appendAiUsageEvents(transcriptId: string, rows: readonly UsageRow[]): Promise<void> {
  if (rows.length === 0) return;
  await mergeIntoLedger(transcriptId, rows);
}

export async function persistTranscriptUsageFromRecipe(
  transcriptId: string,
  stepResults: readonly StepResultLike[] | null | undefined,
  run: { recipeId?: string | null; executionId?: string | null },
): Promise<void> {
  const context = { transcriptId };
  const trace = (message: string, data?: Record<string, unknown>) => usageTraceLog("persist_recipe", message, data, context);
  const results = stepResults ?? [];
  trace(`persistTranscriptUsageFromRecipe called (${results.length} step results)`, { recipeId: run.recipeId, executionId: run.executionId });
  if (results.length === 0) {
    trace("no step results — ledger unchanged");
    return;
  }
  const rows = collectAiUsageFromStepResults(results, { recipeId: run.recipeId, transcriptId, executionId: run.executionId });
  if (rows.length === 0) {
    trace("no metadata.aiUsage in any step — ledger unchanged", {
      stepIds: results.map((r) => r.stepId),
      stepsWithMetadata: results.filter((r) => isRecord(r.metadata)).map((r) => r.stepId),
    });
    return;
  }
  trace(`collected ${rows.length} usage event(s) from step metadata`, {
    rows: rows.map((r) => ({ kind: r.kind, costUsd: r.costUsd, idempotencyKey: r.idempotencyKey, stepIdSnapshot: r.stepIdSnapshot })),
  });
  const ledger = await mergeIntoLedger(transcriptId, rows);
  trace("writing final recipe usage ledger", {
    mergedEventCount: ledger.eventCount,
    totalAiCostUsd: ledger.totalAiCostUsd,
    totalAsrCostUsd: ledger.totalAsrCostUsd,
    totalLlmCostUsd: ledger.totalLlmCostUsd,
    costByStage: ledger.costByStageJson,
  });
  await appendUsageTimingEvent(transcriptId, "persist_recipe", ledger);
}

/**
 * One "usage.aiEvent" of a run into the stored ledger. Never fails: a row that cannot be parsed
 * or written is traced and skipped, and the end-of-run merge writes it again.
 */
export async function applyUsageAiEventToLedger(
  value: unknown,
  context: { transcriptId: string; executionId?: string | null; stepId?: string | null },
): Promise<void> {
  const traceContext = { transcriptId: context.transcriptId, stepId: context.stepId };
  const trace = (message: string, data?: Record<string, unknown>) => usageTraceLog("ledger_sink", message, data, traceContext);
  const row: AiUsageEvent | null = parseAiUsageEventRecord(value, context);
  if (!row) {
    trace("usage.aiEvent could not be parsed — skipped", { rawKeys: isRecord(value) ? Object.keys(value) : [] });
    return;
  }
  try {
    const ledger = await mergeIntoLedger(context.transcriptId, [row]);
    trace("writing usage ledger from usage.aiEvent", {
      eventCostUsd: row.costUsd,
      mergedEventCount: ledger.eventCount,
      totalAiCostUsd: ledger.totalAiCostUsd,
      totalAsrCostUsd: ledger.totalAsrCostUsd,
      totalLlmCostUsd: ledger.totalLlmCostUsd,
      idempotencyKey: row.idempotencyKey,
    });
    await appendUsageTimingEvent(context.transcriptId, "ledger_sink", ledger);
  } catch (error) {
    trace("update_transcript_usage_ledger failed", { error: String(error) });
  }
}
