// Costs the service reports late: after a step, and again when the run ends, each Replicate row
// of a step's `aiUsage` is polled for its prediction's usage until a cost above 0 turns up.
import { isNumber, isRecord, replicateCostFromPrediction, summarizeReplicateUsage } from "./cost";
import { aiUsageRows } from "./events";
import { usageTraceLog } from "./trace";

/** What the cost fetcher answers for a prediction, or null when it cannot be read. */
export interface PredictionCostData {
  usage: unknown;
  metrics: unknown;
  requestId: string | null;
}

export type PredictionCostFetcher = (predictionId: string) => Promise<PredictionCostData | null>;

export interface PollOptions {
  pollAttempts?: number;
  pollDelayMs?: number;
}

type Fields = Record<string, unknown>;

const text = (value: unknown): value is string => typeof value === "string" && value !== "";
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function fetchQuietly(fetch: PredictionCostFetcher, predictionId: string): Promise<PredictionCostData | null> {
  try {
    return await fetch(predictionId);
  } catch {
    return null;
  }
}

async function enrichRow(row: Fields, predictionId: string, fetch: PredictionCostFetcher, attempts: number, delayMs: number): Promise<Fields> {
  const context = { predictionId, transcriptId: typeof row.transcriptId === "string" ? row.transcriptId : null };
  const trace = (message: string, data?: Fields) => usageTraceLog("enrich_metadata", message, data, context);
  trace(`polling Replicate for cost (up to ${attempts} attempts)`, { predictionId, priorCostUsd: row.costUsd });
  const oldMetadata = row.metadata as Fields;
  const oldReplicate = oldMetadata.replicate as Fields;
  const next: Fields = { ...row, metadata: { ...oldMetadata, replicate: { ...oldReplicate } } };
  let requestId: string | undefined = text(row.externalRequestId) ? row.externalRequestId : text(oldReplicate.requestId) ? oldReplicate.requestId : undefined;
  let usage: unknown;
  let metrics: unknown;

  for (let attempt = 1; attempt <= attempts; attempt++) {
    if (attempt > 1) await sleep(delayMs);
    const answer = await fetchQuietly(fetch, predictionId);
    if (!answer) continue;
    if (answer.usage !== null && answer.usage !== undefined) usage = answer.usage;
    if (answer.metrics !== null && answer.metrics !== undefined) metrics = answer.metrics;
    if (text(answer.requestId)) requestId = answer.requestId;
    const cost = replicateCostFromPrediction(
      {
        usage: answer.usage,
        metrics: answer.metrics,
        model: typeof row.model === "string" ? row.model : undefined,
        audioSecondsBilled: isNumber(row.audioSecondsBilled) ? row.audioSecondsBilled : undefined,
      },
      context,
    );
    if (isNumber(cost)) next.costUsd = cost;
    if (requestId !== undefined) next.externalRequestId = requestId;
    const metadata = next.metadata as Fields;
    const replicate = metadata.replicate as Fields;
    metadata.replicate = {
      ...replicate,
      usage: usage ?? replicate.usage,
      metrics: metrics ?? replicate.metrics,
      requestId: requestId ?? replicate.requestId,
    };
    metadata.replicatePay = {
      predictionId,
      requestId: requestId ?? null,
      usage: usage ?? null,
      metrics: metrics ?? null,
      polledAt: new Date().toISOString(),
      pollAttempt: attempt,
    };
    if (isNumber(cost) && cost > 0) {
      trace("resolved costUsd from Replicate usage", { costUsd: cost, pollAttempt: attempt });
      break;
    }
  }

  const costUsd = isNumber(next.costUsd) ? next.costUsd : null;
  const summary = summarizeReplicateUsage(((next.metadata as Fields).replicate as Fields).usage);
  trace(costUsd !== null && costUsd > 0 ? "enrichment finished with cost" : "enrichment finished without costUsd", {
    costUsd,
    usageSummary: summary,
  });
  return next;
}

/** New metadata with polled costs, the same metadata when no row names a prediction, or nothing. */
export async function enrichReplicateAiUsageCostsInMetadata(
  metadata: Fields | null | undefined,
  fetch: PredictionCostFetcher,
  options: PollOptions = {},
): Promise<Fields | undefined> {
  if (!metadata) return undefined;
  const attempts = Math.max(1, options.pollAttempts ?? 5);
  const delayMs = Math.max(0, options.pollDelayMs ?? 900);
  const rows = aiUsageRows(metadata);
  if (rows.length === 0) {
    usageTraceLog("enrich_metadata", "no metadata.aiUsage rows to enrich");
    return undefined;
  }
  let polled = false;
  const next: unknown[] = [];
  for (const row of rows) {
    if (!isRecord(row) || row.provider !== "replicate") {
      next.push(row);
      continue;
    }
    const replicate = isRecord(row.metadata) && isRecord(row.metadata.replicate) ? row.metadata.replicate : undefined;
    if (!replicate || typeof replicate.predictionId !== "string") {
      usageTraceLog("enrich_metadata", "replicate row skipped — no predictionId in metadata", {
        idempotencyKey: row.idempotencyKey,
        provider: row.provider,
      });
      next.push(row);
      continue;
    }
    polled = true;
    next.push(await enrichRow(row, replicate.predictionId, fetch, attempts, delayMs));
  }
  if (!polled) return metadata;
  return { ...metadata, aiUsage: Array.isArray(metadata.aiUsage) ? next : next[0] };
}

export async function enrichStepResultsWithReplicateCosts<Result extends { stepId?: unknown; metadata?: unknown }>(
  results: readonly Result[],
  fetch: PredictionCostFetcher,
  options: PollOptions = {},
): Promise<Result[]> {
  const pollAttempts = options.pollAttempts ?? 8;
  const pollDelayMs = options.pollDelayMs ?? 1200;
  usageTraceLog("enrich_recipe", `final cost pass over ${results.length} step result(s)`, { pollAttempts, pollDelayMs });
  const enriched: Result[] = [];
  for (const result of results) {
    if (!isRecord(result.metadata)) {
      enriched.push(result);
      continue;
    }
    const stepId = typeof result.stepId === "string" ? result.stepId : null;
    try {
      const metadata = await enrichReplicateAiUsageCostsInMetadata(result.metadata, fetch, { pollAttempts, pollDelayMs });
      if ("aiUsage" in result.metadata) {
        usageTraceLog("enrich_recipe", metadata ? "step metadata enriched" : "step unchanged after enrich", { stepId }, { stepId });
      }
      enriched.push(metadata ? { ...result, metadata } : result);
    } catch (error) {
      usageTraceLog("enrich_recipe", "step enrich failed", { stepId, error: String(error) }, { stepId });
      enriched.push(result);
    }
  }
  return enriched;
}
