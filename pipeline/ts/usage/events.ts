// One row of a transcript's usage ledger per paid model run, identified by its idempotency key:
// normalising rows from step metadata (the core merges them into the stored list and rolls up its totals).
import { isNumber, isRecord } from "./cost";

export interface AiUsageEvent {
  id: string;
  clientEventId: string;
  idempotencyKey: string;
  kind: string;
  provider: string;
  model: string | null;
  createdAt: string;
  transcriptId: string | null;
  executionId: string | null;
  recipeIdSnapshot: string | null;
  stepIdSnapshot: string | null;
  stepOrder: number | null;
  inputTokens: number | null;
  outputTokens: number | null;
  totalTokens: number | null;
  audioSecondsBilled: number | null;
  costUsd: number | null;
  externalRequestId: string | null;
  providerStatus: string | null;
  providerCreatedAt: string | null;
  providerStartedAt: string | null;
  providerCompletedAt: string | null;
  metadata: Record<string, unknown> | null;
  sourceDevice: string;
  usageStage: string | null;
}

/** A stored or incoming row before it is known to be normalised. */
export type UsageRow = { [Field in keyof AiUsageEvent]?: unknown };

// The stage a row is given when it names none; other kinds get none (the core's roll-up counts
// them under "other").
const STAGE_OF_KIND: Record<string, string> = {
  ASR: "audio-to-text",
  IMAGE_OR_AUDIO_MODEL: "audio-to-text",
  LLM_COMPLETION: "text-to-text",
  LLM_EMBEDDING: "embedding",
};

export const asrIdempotencyKey = (transcriptId: string, stepId: string, predictionId: string) =>
  `asr:${transcriptId}:${stepId}:${predictionId}`;
export const llmIdempotencyKey = (transcriptId: string, predictionId: string) => `llm:${transcriptId}:${predictionId}`;

const text = (value: unknown): value is string => typeof value === "string" && value !== "";

interface RowDefaults {
  transcriptId: string | null;
  executionId: string | null;
  recipeIdSnapshot: string | null;
  stepIdSnapshot: string | null;
  stepOrder: number | null;
}

function normaliseRow(raw: unknown, defaults: RowDefaults): AiUsageEvent | null {
  if (!isRecord(raw)) return null;
  const { idempotencyKey, kind, provider } = raw;
  if (typeof idempotencyKey !== "string" || typeof kind !== "string" || typeof provider !== "string") return null;
  const given = <T>(field: string, fallback: T) => (raw[field] ?? fallback) as T;
  const id = text(raw.id) ? raw.id : text(raw.clientEventId) ? raw.clientEventId : `evt_${idempotencyKey}`;
  return {
    id,
    clientEventId: text(raw.clientEventId) ? raw.clientEventId : id,
    idempotencyKey,
    kind,
    provider,
    model: given("model", null),
    createdAt: text(raw.createdAt) ? raw.createdAt : new Date().toISOString(),
    transcriptId: given("transcriptId", defaults.transcriptId),
    executionId: given("executionId", defaults.executionId),
    recipeIdSnapshot: given("recipeIdSnapshot", defaults.recipeIdSnapshot),
    stepIdSnapshot: given("stepIdSnapshot", defaults.stepIdSnapshot),
    stepOrder: isNumber(raw.stepOrder) ? raw.stepOrder : defaults.stepOrder,
    inputTokens: given("inputTokens", null),
    outputTokens: given("outputTokens", null),
    totalTokens: given("totalTokens", null),
    audioSecondsBilled: given("audioSecondsBilled", null),
    costUsd: given("costUsd", null),
    externalRequestId: given("externalRequestId", null),
    providerStatus: given("providerStatus", null),
    providerCreatedAt: given("providerCreatedAt", null),
    providerStartedAt: given("providerStartedAt", null),
    providerCompletedAt: given("providerCompletedAt", null),
    metadata: given("metadata", null),
    sourceDevice: given("sourceDevice", "desktop"),
    usageStage: given("usageStage", STAGE_OF_KIND[kind] ?? null),
  };
}

export interface UsageRowContext {
  transcriptId?: string | null;
  executionId?: string | null;
  stepId?: string | null;
  stepOrder?: number | null;
}

export function parseAiUsageEventRecord(raw: unknown, context: UsageRowContext): AiUsageEvent | null {
  return normaliseRow(raw, {
    transcriptId: context.transcriptId ?? null,
    executionId: context.executionId ?? null,
    recipeIdSnapshot: null,
    stepIdSnapshot: context.stepId ?? null,
    stepOrder: isNumber(context.stepOrder) ? context.stepOrder : null,
  });
}

/** The rows under `aiUsage`: a list, or a single row as a list of one. */
export function aiUsageRows(metadata: unknown): unknown[] {
  if (!isRecord(metadata) || metadata.aiUsage === undefined || metadata.aiUsage === null) return [];
  return Array.isArray(metadata.aiUsage) ? metadata.aiUsage : [metadata.aiUsage];
}

export interface StepResultLike {
  stepId?: unknown;
  metadata?: unknown;
}

export function collectAiUsageFromStepResults(
  stepResults: readonly StepResultLike[],
  context: { recipeId?: string | null; transcriptId?: string | null; executionId?: string | null },
): AiUsageEvent[] {
  return stepResults.flatMap((result, position) =>
    aiUsageRows(result?.metadata).flatMap((raw) => {
      const row = normaliseRow(raw, {
        transcriptId: context.transcriptId ?? null,
        executionId: context.executionId ?? null,
        recipeIdSnapshot: context.recipeId ?? null,
        stepIdSnapshot: typeof result.stepId === "string" ? result.stepId : null,
        stepOrder: position,
      });
      return row ? [row] : [];
    }),
  );
}

export function getPredictionIdFromUsageRow(row: unknown): string | undefined {
  if (!isRecord(row) || !isRecord(row.metadata)) return undefined;
  const replicate = row.metadata.replicate;
  if (isRecord(replicate) && text(replicate.predictionId)) return replicate.predictionId;
  return text(row.metadata.predictionId) ? row.metadata.predictionId : undefined;
}

/** Billable during a run: the row names its prediction or the service's request. */
export function shouldDispatchUsageAiEvent(row: unknown): boolean {
  return isRecord(row) && (getPredictionIdFromUsageRow(row) !== undefined || text(row.externalRequestId));
}
