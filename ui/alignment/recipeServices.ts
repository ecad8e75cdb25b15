// What the alignment needs of the recipe engine: the speech-recognition step, the forced aligner,
// and the speech-guided retiming, all three the recipe package's own.
import { WhisperXTranscriptionStep } from "../../pipeline/ts/steps/asr/whisperxTranscription";
import type { StepInput } from "../../pipeline/ts";
import type { RecognisedWord } from "./types";

export interface TranscriptionStep {
  id: string;
  name: string;
  run(input: StepInput<unknown>): Promise<{ data: RecognisedWord[]; error?: string }>;
}

let makeTranscriptionStep: () => TranscriptionStep = () => new WhisperXTranscriptionStep();

export const createTranscriptionStep = () => makeTranscriptionStep();

/** Points recognition at another step (a test's); none restores the recipe package's. */
export function setTranscriptionStepFactory(factory?: () => TranscriptionStep): void {
  makeTranscriptionStep = factory ?? (() => new WhisperXTranscriptionStep());
}

// ---- forced aligner and speech-guided retiming: the recipe package's ----

export { invokeAlignWordSpan, probeAlignerAvailable, runVolumeGuidedAlignment } from "../../pipeline/ts";
