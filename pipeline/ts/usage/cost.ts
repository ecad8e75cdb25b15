// What a Replicate prediction cost: the cost the service reports, else an estimate from the
// predict time at the L40S rate (speech-recognition models), else from the audio sent.
import { usageTraceLog } from "./trace";

export const REPLICATE_L40S_USD_PER_SEC = 0.000975;
export const DEFAULT_COST_PER_AUDIO_MINUTE_USD = 0.01;

const RATED_MODEL_MARKS = ["whisperx", "l40", "a40-large"];

export interface CostContext {
  predictionId?: string | null;
  transcriptId?: string | null;
}

type Fields = Record<string, unknown>;

export const isRecord = (value: unknown): value is Fields => typeof value === "object" && value !== null;
export const isNumber = (value: unknown): value is number => typeof value === "number" && !Number.isNaN(value);

function traceCost(context: CostContext, message: string, data: Fields): void {
  usageTraceLog("parse_cost", message, data, { transcriptId: context.transcriptId, predictionId: context.predictionId });
}

export function summarizeReplicateUsage(usage: unknown): Fields {
  if (!isRecord(usage)) return { shape: usage === null ? "null" : typeof usage, raw: usage };
  const billing = isRecord(usage.billing) ? usage.billing : undefined;
  return { keys: Object.keys(usage), total_cost: usage.total_cost, cost: usage.cost, billing_total_cost: billing?.total_cost };
}

/** The cost the service reports: `total_cost`, else `cost`, else `billing.total_cost`. */
export function replicateUsageCostUsd(usage: unknown, context: CostContext = {}): number | null {
  if (usage === null || usage === undefined) return null;
  if (!isRecord(usage)) {
    if (context.predictionId) traceCost(context, "usage payload is not an object", { usageType: typeof usage });
    return null;
  }
  const billing = isRecord(usage.billing) ? usage.billing : {};
  const found = [usage.total_cost, usage.cost, billing.total_cost].find(isNumber);
  if (found !== undefined) return found;
  if (context.predictionId) traceCost(context, "no parseable USD field on Replicate usage", { usageSummary: summarizeReplicateUsage(usage) });
  return null;
}

/** Seconds of predict time (else total time), in either spelling; negative values do not count. */
export function replicatePredictTimeSeconds(metrics: unknown): number | null {
  if (!isRecord(metrics)) return null;
  const seconds = (snake: string, camel: string) => {
    const value = metrics[snake] ?? metrics[camel];
    return isNumber(value) && value >= 0 ? value : null;
  };
  return seconds("predict_time", "predictTime") ?? seconds("total_time", "totalTime");
}

function ratePerSecond(model: unknown): number | null {
  if (typeof model !== "string" || model === "") return REPLICATE_L40S_USD_PER_SEC;
  const lower = model.toLowerCase();
  return RATED_MODEL_MARKS.some((mark) => lower.includes(mark)) ? REPLICATE_L40S_USD_PER_SEC : null;
}

export interface PredictionCostInput {
  usage?: unknown;
  metrics?: unknown;
  model?: string | null;
  audioSecondsBilled?: number | null;
  costPerAudioMinute?: number | null;
}

export function replicateCostFromPrediction(input: PredictionCostInput, context: CostContext = {}): number | null {
  const reported = replicateUsageCostUsd(input.usage, context);
  if (reported !== null && reported > 0) return reported;

  const predictSec = replicatePredictTimeSeconds(input.metrics);
  const ratePerSec = ratePerSecond(input.model);
  if (predictSec !== null && ratePerSec !== null && predictSec * ratePerSec > 0) {
    const costUsd = predictSec * ratePerSec;
    traceCost(context, "estimated costUsd from metrics.predict_time", { predictSec, ratePerSec, costUsd });
    return costUsd;
  }

  const audioSecondsBilled = input.audioSecondsBilled;
  const costPerMinute = input.costPerAudioMinute ?? DEFAULT_COST_PER_AUDIO_MINUTE_USD;
  if (isNumber(audioSecondsBilled) && audioSecondsBilled > 0 && costPerMinute > 0) {
    const costUsd = (audioSecondsBilled / 60) * costPerMinute;
    traceCost(context, "estimated costUsd from audio duration", { audioSecondsBilled, costPerMinute, costUsd });
    return costUsd;
  }

  if (context.predictionId && (input.usage === null || input.usage === undefined)) {
    traceCost(context, "Replicate usage null — could not estimate cost (no predict_time or audio duration)", {
      predictSec,
      usageSummary: summarizeReplicateUsage(input.usage),
    });
  }
  return null;
}
