// The records every recipe step and the engine share: what a step gets and gives, the step and
// recipe definitions, a run's records, and the side events through which steps report.
import type { AudioLocation, RecipeProvenanceRecord, StepExecutionResult } from "./schemas";

/** The key in a step's input metadata under which the engine puts the side-event callback. */
export const TAVIK_EMIT_METADATA_KEY = "__tavikEmit";

/** The type names that flow along a recipe's graph; plain texts compared by equality. @public */
export type DataTypeName =
  | "AudioLocation"
  | "AudioLocationArray"
  | "ChannelChunkManifest"
  | "ChannelSplitOutput"
  | "ActivityAnalysisOutput"
  | "WordJsonArray"
  | "WordJsonArrayArray";

/** @public */
export interface ChannelChunkManifest {
  totalDurationSec: number;
  mixChunkPaths: string[];
  channelChunkPaths: string[][];
  transcriptId: string;
  joinedMixPath?: string;
  joinedChannelPaths?: string[];
}

/** @public */
export interface ChannelSplitOutput {
  allMixPath: string;
  channelPaths: string[];
  probe: Record<string, unknown> | null;
}

/** @public */
export interface ActivityAnalysisOutput {
  firstSpeechStart: number;
  recordingStartTime: string;
  activityIntervals: { start: number; end: number; avgLevel: number }[];
  silencePeriods: { start: number; end: number }[];
  scanMethod: string;
}

/** Where a word's token came from: recognition, a model's correction, the user, an imported text, the aligner. */
export const TOKEN_ORIGINS = ["whisperx", "llm", "user", "imported", "aligned"] as const;
export type TokenOrigin = (typeof TOKEN_ORIGINS)[number];
export const isTokenOrigin = (v: unknown): v is TokenOrigin => (TOKEN_ORIGINS as readonly unknown[]).includes(v);

/**
 * One transcript word, times in seconds. The core writes null for an unknown speaker, confidence,
 * punctuation or origin; `WordJsonSchema` (the interface's rule for words from outside) wants
 * those keys absent instead.
 */
export interface WordJson {
  start: number;
  end: number;
  word: string;
  speaker?: string | null;
  confidence?: number | null;
  punctuation?: string | null;
  isFiller?: boolean;
  isCorrected?: boolean;
  tokenOrigin?: TokenOrigin | null;
  verified?: boolean;
  confirmed?: boolean;
  confirmedAt?: string;
  confirmedAs?: "auto" | "manual" | "edited";
  channel?: number;
}

export interface StepInput<T = unknown> {
  data: T;
  metadata?: Record<string, unknown>;
  stepId?: string;
  executionId?: string;
  timestamp: Date;
}

export interface StepOutput<T = unknown> {
  data: T;
  metadata?: Record<string, unknown>;
  stepId?: string;
  executionId?: string;
  processingTime?: number;
  cost?: number;
  tokensUsed?: number;
  success: boolean;
  error?: string;
  processingLog?: Record<string, unknown>;
  timestamp: Date;
}

export interface StepInputOptions {
  metadata?: Record<string, unknown>;
  stepId?: string;
  executionId?: string;
}

export interface StepOutputOptions extends StepInputOptions {
  processingTime?: number;
  cost?: number;
  tokensUsed?: number;
  error?: string;
  processingLog?: Record<string, unknown>;
}

/** @public */
export interface RecipeStep {
  id: string;
  name: string;
  inputType: string;
  outputType: string;
  /** Absent or empty: the step before it in the recipe's list. */
  dependsOn?: string[];
  costEstimate?: number;
  ui?: { label: string; colorClass: string };
  options?: Record<string, unknown>;
  /** The builder's palette entry a saved recipe's step came from, so the step can be made again from data. */
  paletteKey?: string;
  run(input: StepInput): Promise<StepOutput>;
}

/** @public */
export interface Recipe {
  id: string;
  name: string;
  description: string;
  steps: RecipeStep[];
  inputType: string;
  outputType: string;
  costEstimate?: number;
  /** Carried as data; nothing enforces it. */
  executionTimeout?: number;
  maxConcurrency?: number;
}

/** @public */
export interface ExecutionLog {
  timestamp: Date | string;
  level: "info" | "warn" | "error";
  stepId?: string;
  stepName?: string;
  message: string;
  data?: unknown;
}

/** @public */
export interface RecipeExecutionResult {
  success: boolean;
  data?: unknown;
  error?: string;
  executionId: string;
  executionTime: number;
  stepResults: StepExecutionResult[];
  logs: ExecutionLog[];
}

/** @public */
export interface ProgressState {
  running: string[];
  completed: string[];
  failed: string[];
}

export interface MetadataEvent {
  kind: string;
  value: unknown;
}

/** @public */
export interface MetadataSinkContext {
  transcriptId: string;
  stepId: string;
  executionId: string;
}

/** @public */
export interface MetadataSink {
  id: string;
  handle(event: MetadataEvent, context: MetadataSinkContext): Promise<void>;
}

export type { AudioLocation, RecipeProvenanceRecord, StepExecutionResult };

function copyListed<K extends string>(options: Partial<Record<K, unknown>> | undefined, keys: readonly K[]) {
  const copied: Partial<Record<K, unknown>> = {};
  for (const key of keys) if (options?.[key] !== undefined) copied[key] = options[key];
  return copied;
}

const INPUT_KEYS = ["metadata", "stepId", "executionId"] as const;
const OUTPUT_KEYS = [...INPUT_KEYS, "processingTime", "cost", "tokensUsed", "processingLog"] as const;

export function createStepInput<T>(data: T, options?: StepInputOptions): StepInput<T> {
  return { data, ...copyListed(options, INPUT_KEYS), timestamp: new Date() } as StepInput<T>;
}

/** Makes a step's output and writes its console line (an error line when it carries an error). */
export function createStepOutput<T>(data: T, options?: StepOutputOptions): StepOutput<T> {
  const error = options?.error;
  const failed = typeof error === "string" && error !== "";
  const output = {
    data,
    ...copyListed(options, OUTPUT_KEYS),
    success: !failed,
    ...(failed ? { error } : {}),
    timestamp: new Date(),
  } as StepOutput<T>;
  const head = `${output.timestamp.toISOString()} [${output.stepId ?? ""}]`;
  if (failed) {
    console.error(`${head} Step failed: ${error}`, { meta: output.metadata });
  } else {
    const details: Record<string, unknown> = { meta: output.metadata };
    if (Array.isArray(data)) details.dataSummary = `items=${data.length}`;
    details.cost = output.cost;
    console.log(`${head} Step succeeded in ${output.processingTime ?? "N/A"}ms`, details);
  }
  return output;
}
