// The usage rows of a speech-recognition prediction for the transcript's ledger. The chunked step
// writes a first row when the prediction is created and a final one, under the same key, when it
// has succeeded; the single-file step writes the final row only.
import type { ReplicatePrediction } from "../../../../ui/client";
import { randomUuid } from "../../../../ui/common/uuid";
import { DEFAULT_COST_PER_AUDIO_MINUTE_USD, replicateCostFromPrediction, replicatePredictTimeSeconds } from "../../usage/cost";
import { type AiUsageEvent, asrIdempotencyKey } from "../../usage/events";

/** A new event id; `fallback` when the platform has no random source. */
export function newUsageEventId(fallback: () => string): string {
  try {
    return randomUuid();
  } catch {
    return fallback();
  }
}

export interface AsrUsageContext {
  eventId: string;
  transcriptId: string;
  executionId: string | null;
  stepId: string;
  /** The unit index in the chunked step; null in the single-file step. */
  stepOrder: number | null;
  audioSecondsBilled: number | null;
  /** The model handle the prediction was created with. */
  model: string;
  /** The chunked step's rows count under "audio-to-text"; the single-file row names no stage. */
  usageStage?: string;
}

const replicateFacts = (p: ReplicatePrediction) => ({
  predictionId: p.id,
  requestId: p.requestId ?? null,
  status: p.status,
  createdAt: p.createdAt ?? null,
  startedAt: p.startedAt ?? null,
  completedAt: p.completedAt ?? null,
  metrics: p.metrics ?? null,
  usage: p.usage ?? null,
  error: p.error ?? null,
});

export type AsrUsageRow = Omit<AiUsageEvent, "usageStage"> & { usageStage?: string };

/**
 * The row of a prediction: `final` is the fetch after success (absent for the first row), whose
 * facts win over the creation reply's; the status falls back to the last polled one.
 */
export function asrUsageRow(context: AsrUsageContext, created: ReplicatePrediction, final?: { prediction: ReplicatePrediction; lastStatus: string }): AsrUsageRow {
  const source = final?.prediction ?? created;
  const predictionId = source.id || created.id;
  const finalFacts = final
    ? {
        metrics: final.prediction.metrics ?? null,
        usage: final.prediction.usage ?? null,
        predictTimeSec: replicatePredictTimeSeconds(final.prediction.metrics),
      }
    : {};
  const costUsd = final
    ? replicateCostFromPrediction(
        {
          usage: final.prediction.usage,
          metrics: final.prediction.metrics,
          model: context.model,
          audioSecondsBilled: context.audioSecondsBilled,
          costPerAudioMinute: DEFAULT_COST_PER_AUDIO_MINUTE_USD,
        },
        { predictionId, transcriptId: context.transcriptId },
      )
    : null;
  return {
    id: context.eventId,
    clientEventId: context.eventId,
    idempotencyKey: asrIdempotencyKey(context.transcriptId, context.stepId, predictionId),
    kind: "ASR",
    provider: "replicate",
    model: context.model,
    ...(context.usageStage ? { usageStage: context.usageStage } : {}),
    createdAt: new Date().toISOString(),
    transcriptId: context.transcriptId,
    executionId: context.executionId,
    recipeIdSnapshot: null,
    stepIdSnapshot: context.stepId,
    stepOrder: context.stepOrder,
    inputTokens: null,
    outputTokens: null,
    totalTokens: null,
    audioSecondsBilled: context.audioSecondsBilled,
    costUsd,
    externalRequestId: final?.prediction.requestId ?? created.requestId ?? null,
    providerStatus: source.status ?? final?.lastStatus ?? null,
    providerCreatedAt: source.createdAt ?? created.createdAt ?? null,
    providerStartedAt: source.startedAt ?? created.startedAt ?? null,
    providerCompletedAt: source.completedAt ?? created.completedAt ?? null,
    metadata: {
      predictionId,
      ...(context.stepOrder !== null ? { chunkIndex: context.stepOrder } : {}),
      replicate: replicateFacts(source),
      ...finalFacts,
    },
    sourceDevice: "desktop",
  };
}
