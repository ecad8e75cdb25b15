// What the alignment needs of the recipe engine: the speech-recognition step, the forced aligner,
// and the speech-guided retiming. The recognition step is a small stand-in until the recipe
// package provides it; the aligner and the retiming are the package's own.
import type { StepInput } from "../../pipeline/ts";
import type { RecognisedWord } from "./types";

export interface TranscriptionStep {
  id: string;
  name: string;
  run(input: StepInput<unknown>): Promise<{ data: RecognisedWord[]; error?: string }>;
}

const SPEECH_RECOGNITION_UNAVAILABLE = "Speech recognition is not available yet";

/** @public The speech-recognition step; it answers an error until the recipe engine's step replaces it. */
export class WhisperXTranscriptionStep implements TranscriptionStep {
  id = "whisperx-transcription";
  name = "WhisperX Transcription";
  async run(_input: StepInput<unknown>): Promise<{ data: RecognisedWord[]; error?: string }> {
    return { data: [], error: SPEECH_RECOGNITION_UNAVAILABLE };
  }
}

let makeTranscriptionStep: () => TranscriptionStep = () => new WhisperXTranscriptionStep();

export const createTranscriptionStep = () => makeTranscriptionStep();

/** Points recognition at another step (the recipe engine's, or a test's); none restores the default. */
export function setTranscriptionStepFactory(factory?: () => TranscriptionStep): void {
  makeTranscriptionStep = factory ?? (() => new WhisperXTranscriptionStep());
}

// ---- forced aligner and speech-guided retiming: the recipe package's ----

export { invokeAlignWordSpan, probeAlignerAvailable, runVolumeGuidedAlignment } from "../../pipeline/ts";
