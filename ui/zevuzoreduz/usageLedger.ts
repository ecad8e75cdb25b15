// The usage ledger of a transcript: every paid model run is one row, keyed by its idempotency key;
// the row's totals are rolled up from the merged list and written with the list.
import { getTranscript, updateTranscriptUsageLedger } from "../client";

export interface AiUsageEvent {
  idempotencyKey: string;
  kind: string;
  createdAt?: string | null;
  costUsd?: number | null;
  inputTokens?: number | null;
  outputTokens?: number | null;
  usageStage?: string | null;
  [field: string]: unknown;
}

export const llmIdempotencyKey = (transcriptId: string, predictionId: string) => `llm:${transcriptId}:${predictionId}`;

const ROLL_UP_STAGES: Record<string, string> = {
  ASR: "audio-to-text",
  IMAGE_OR_AUDIO_MODEL: "audio-to-text",
  LLM_COMPLETION: "text-to-text",
  LLM_EMBEDDING: "embedding",
};

/**
 * Stored rows first, then new ones; a later row replaces an earlier one in its first place.
 * @public
 */
export function mergeUsageEvents(stored: readonly AiUsageEvent[] | null, incoming: readonly AiUsageEvent[]): AiUsageEvent[] {
  const byKey = new Map<string, AiUsageEvent>();
  for (const row of [...(stored ?? []), ...incoming]) {
    if (!row || typeof row.idempotencyKey !== "string" || row.idempotencyKey === "") continue;
    byKey.set(row.idempotencyKey, row);
  }
  const time = (r: AiUsageEvent) => (typeof r.createdAt === "string" ? Date.parse(r.createdAt) || 0 : 0);
  return [...byKey.values()].map((row, at) => ({ row, at })).sort((a, b) => time(a.row) - time(b.row) || a.at - b.at).map((e) => e.row);
}

const amount = (v: unknown) => (typeof v === "number" && !Number.isNaN(v) ? v : 0);
const positiveOrNull = (v: number) => (v > 0 ? v : null);

/** @public */
export function rollUpUsageFromEvents(events: readonly AiUsageEvent[]) {
  let cost = 0;
  let input = 0;
  let output = 0;
  let last: string | null = null;
  const costByStage: Record<string, number> = {};
  for (const e of events) {
    cost += amount(e.costUsd);
    input += amount(e.inputTokens);
    output += amount(e.outputTokens);
    if (typeof e.createdAt === "string" && (last === null || e.createdAt > last)) last = e.createdAt;
    const stage = typeof e.usageStage === "string" && e.usageStage ? e.usageStage : (ROLL_UP_STAGES[e.kind] ?? "other");
    costByStage[stage] = (costByStage[stage] ?? 0) + amount(e.costUsd);
  }
  return {
    totalAiCostUsd: positiveOrNull(cost),
    totalInputTokens: positiveOrNull(input),
    totalOutputTokens: positiveOrNull(output),
    lastAiUsageAt: last,
    totalAsrCostUsd: positiveOrNull(costByStage["audio-to-text"] ?? 0),
    totalLlmCostUsd: positiveOrNull(costByStage["text-to-text"] ?? 0),
    costByStage,
    costByStageJson: Object.keys(costByStage).length ? JSON.stringify(costByStage) : null,
  };
}

// Always a fresh full row: a cached editor-form row has no usage events, and merging with it would
// overwrite the stored ledger with the new rows alone.
async function storedUsageEvents(transcriptId: string): Promise<AiUsageEvent[]> {
  const row = await getTranscript(transcriptId, { full: true, force: true });
  const text = row?.usageEvents ?? (row?.usage_events as string | null | undefined);
  if (typeof text !== "string" || text === "") return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? (parsed as AiUsageEvent[]) : [];
  } catch {
    return [];
  }
}

/** Adds already normalised rows to the transcript's ledger and rewrites its totals. */
export async function appendAiUsageEvents(transcriptId: string, rows: readonly AiUsageEvent[]): Promise<void> {
  if (rows.length === 0) return;
  const merged = mergeUsageEvents(await storedUsageEvents(transcriptId), rows);
  const totals = rollUpUsageFromEvents(merged);
  await updateTranscriptUsageLedger(transcriptId, { usageEvents: JSON.stringify(merged), ...totals });
}
