// The three writers of a transcript's usage ledger: the end-of-run merge of every step's rows,
// the per-event update of the recipe's metadata sink, and the append of language-model features.
// Each reads the whole stored list, merges and writes it back, so the writers of one transcript
// run one after another through a queue of this loaded copy; otherwise two of them would read the
// same list and the later write would drop the other's rows.
import { appendTranscriptTimingEvent, getTranscript, updateTranscriptUsageLedger as writeUsageLedger } from "../../../ui/client";
import {
  type AiUsageEvent,
  collectAiUsageFromStepResults,
  mergeUsageEvents,
  parseAiUsageEventRecord,
  rollUpUsageFromEvents,
  type StepResultLike,
  type UsageRow,
  type UsageTotals,
} from "./events";
import { isRecord } from "./cost";
import { usageTraceLog } from "./trace";

const queues = new Map<string, Promise<void>>();

function queuedForTranscript<T>(transcriptId: string, work: () => Promise<T>): Promise<T> {
  const before = queues.get(transcriptId) ?? Promise.resolve();
  const run = before.then(work);
  const settled = run.then(
    () => undefined,
    () => undefined,
  );
  queues.set(transcriptId, settled);
  void settled.then(() => {
    if (queues.get(transcriptId) === settled) queues.delete(transcriptId);
  });
  return run;
}

// Always a fresh full row: the editor form carries no usage events, and merging with it would
// overwrite the stored ledger with the new rows alone.
async function storedUsageEvents(transcriptId: string): Promise<UsageRow[]> {
  const row = await getTranscript(transcriptId, { full: true, force: true });
  const stored = row?.usageEvents ?? (row?.usage_events as unknown);
  if (typeof stored !== "string" || stored === "") return [];
  try {
    const parsed: unknown = JSON.parse(stored);
    return Array.isArray(parsed) ? (parsed as UsageRow[]) : [];
  } catch {
    return [];
  }
}

export type UsageLedgerValues = Partial<UsageTotals> & { usageEvents: readonly UsageRow[] };

export async function updateTranscriptUsageLedger(transcriptId: string, ledger: UsageLedgerValues): Promise<void> {
  await writeUsageLedger(transcriptId, {
    usageEvents: JSON.stringify(ledger.usageEvents),
    totalAiCostUsd: ledger.totalAiCostUsd ?? null,
    totalInputTokens: ledger.totalInputTokens ?? null,
    totalOutputTokens: ledger.totalOutputTokens ?? null,
    lastAiUsageAt: ledger.lastAiUsageAt ?? null,
    totalAsrCostUsd: ledger.totalAsrCostUsd ?? null,
    totalLlmCostUsd: ledger.totalLlmCostUsd ?? null,
    costByStageJson: ledger.costByStageJson ? JSON.stringify(ledger.costByStageJson) : null,
  });
}

interface MergedLedger {
  merged: UsageRow[];
  totals: UsageTotals;
}

/** Reads, merges and writes inside the transcript's queue; `beforeWrite` sees the ledger first. */
function mergeIntoLedger(transcriptId: string, rows: readonly UsageRow[], beforeWrite?: (ledger: MergedLedger) => void): Promise<MergedLedger> {
  return queuedForTranscript(transcriptId, async () => {
    const merged = mergeUsageEvents(await storedUsageEvents(transcriptId), rows);
    const ledger = { merged, totals: rollUpUsageFromEvents(merged) };
    beforeWrite?.(ledger);
    await updateTranscriptUsageLedger(transcriptId, { usageEvents: merged, ...ledger.totals });
    return ledger;
  });
}

async function appendUsageTimingEvent(transcriptId: string, phase: string, ledger: MergedLedger): Promise<void> {
  const value = { phase, totalAiCostUsd: ledger.totals.totalAiCostUsd, eventCount: ledger.merged.length, at: Date.now() };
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
  const ledger = await mergeIntoLedger(transcriptId, rows, ({ merged, totals }) =>
    trace("writing final recipe usage ledger", {
      mergedEventCount: merged.length,
      totalAiCostUsd: totals.totalAiCostUsd,
      totalAsrCostUsd: totals.totalAsrCostUsd,
      totalLlmCostUsd: totals.totalLlmCostUsd,
      costByStage: totals.costByStage,
    }),
  );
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
    const ledger = await mergeIntoLedger(context.transcriptId, [row], ({ merged, totals }) =>
      trace("writing usage ledger from usage.aiEvent", {
        eventCostUsd: row.costUsd,
        mergedEventCount: merged.length,
        totalAiCostUsd: totals.totalAiCostUsd,
        totalAsrCostUsd: totals.totalAsrCostUsd,
        totalLlmCostUsd: totals.totalLlmCostUsd,
        idempotencyKey: row.idempotencyKey,
      }),
    );
    await appendUsageTimingEvent(context.transcriptId, "ledger_sink", ledger);
  } catch (error) {
    trace("update_transcript_usage_ledger failed", { error: String(error) });
  }
}
