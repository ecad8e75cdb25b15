// What the steps share besides their data: whether the run is a golden run, the engine's
// side-event callback, the user's switches for optional steps, and the processing log of a step
// over a word list.
import { getUserSettings } from "../../../ui/client";
import { type MetadataEvent, type StepInput, TAVIK_EMIT_METADATA_KEY, type WordJson } from "../model/records";

const nonEmptyText = (value: unknown) => typeof value === "string" && value !== "";

/** The golden start-up's run metadata: a non-empty `goldenRunId`, or none and a non-empty `goldenCaseId`. */
export const isGoldenRunMetadata = (metadata: Record<string, unknown> | undefined) =>
  nonEmptyText(metadata?.goldenRunId) || (metadata?.goldenRunId === undefined && nonEmptyText(metadata?.goldenCaseId));

/** The side-event callback the engine put in a step's input metadata, when there is one. */
export function emitCallbackOf(input: StepInput): ((event: MetadataEvent) => void) | undefined {
  const emit = input.metadata?.[TAVIK_EMIT_METADATA_KEY];
  return typeof emit === "function" ? (emit as (event: MetadataEvent) => void) : undefined;
}

/** The user's settings as a plain record; empty when they cannot be read. */
export async function readSettingsOrEmpty(): Promise<Record<string, unknown>> {
  try {
    return ((await getUserSettings()) ?? {}) as unknown as Record<string, unknown>;
  } catch {
    return {};
  }
}

export const wordsOf = (input: StepInput): WordJson[] => (Array.isArray(input.data) ? (input.data as WordJson[]) : []);

/** Distinct non-empty speaker labels. */
export const speakerCount = (words: readonly WordJson[]) => new Set(words.map((w) => w.speaker).filter((s): s is string => typeof s === "string" && s !== "")).size;

export function wordStepProcessingLog(stepName: string, input: readonly WordJson[], output: readonly WordJson[], modified = false, speakers?: [number, number]) {
  return {
    stepName,
    inputWordCount: input.length,
    outputWordCount: output.length,
    inputSpeakerCount: speakers?.[0] ?? speakerCount(input),
    outputSpeakerCount: speakers?.[1] ?? speakerCount(output),
    wordLevelModified: modified,
    renderedModified: modified,
  };
}
