// What the alignment needs of the recipe engine: the speech-recognition step, the forced aligner,
// and the speech-guided retiming. Recognition is the recipe package's single-file step; the
// retiming is still the small form below until the recipe package provides it.
import { WhisperXTranscriptionStep } from "../../pipeline/ts/steps/asr/whisperxTranscription";
import type { StepInput } from "../../pipeline/ts";
import { alignWordSpan, alignWordSpanViaJob, probeForcedAligner, waitForJobResult } from "../client";
import type { AlignedWord, AlignmentUncertainty, RecognisedWord, TimeSpan } from "./types";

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

// ---- forced aligner ----

const ALIGN_JOB_WAIT_MS = 600_000;

export async function probeAlignerAvailable(): Promise<boolean> {
  try {
    return (await probeForcedAligner()) === true;
  } catch {
    return false;
  }
}

/** @public */
export interface AlignWordSpanRequest {
  audioPath: string;
  startSec: number;
  endSec: number;
  words: { word: string }[];
  channelIndex?: number | null;
}

export type InvokeAlign = (request: AlignWordSpanRequest) => Promise<TimeSpan[]>;

function spansOf(reply: unknown): TimeSpan[] {
  if (!Array.isArray(reply)) throw new Error("The forced aligner answered no list of word times.");
  return reply.map((item) => ({ start: Number(item?.start), end: Number(item?.end) }));
}

/** Per-word times relative to `startSec`: through the job queue, else directly. */
export const invokeAlignWordSpan: InvokeAlign = async (request) => {
  const args = {
    audioPath: request.audioPath,
    startSec: request.startSec,
    endSec: request.endSec,
    wordsJson: JSON.stringify(request.words.map((w) => ({ word: w.word }))),
    channelIndex: request.channelIndex ?? null,
  };
  try {
    const jobId = await alignWordSpanViaJob(args);
    const job = await waitForJobResult(jobId, ALIGN_JOB_WAIT_MS);
    if (job?.status !== "done") throw new Error("align job did not complete");
    return spansOf(job.payload?.result);
  } catch (error) {
    console.warn("[tavik:align] job queue failed — sync fallback", error);
    return spansOf(await alignWordSpan(args));
  }
};

// ---- speech-guided retiming ----

export interface VolumeGuidedInput {
  words: AlignedWord[];
  durationSec: number;
  activityAnalysis: {
    firstSpeechStart: number;
    activityIntervals: { start: number; end: number; avgLevel: number }[];
    silencePeriods: TimeSpan[];
  } | null;
  audioPath: string;
  anchoredWordIndices: Set<number>;
  invokeAlign: InvokeAlign | null;
  onProgress?: (progress: unknown) => void;
}

export interface VolumeGuidedResult {
  words: AlignedWord[];
  uncertainties: AlignmentUncertainty[];
  methodSummary: string;
}

/** The retiming is not built yet: the words come back unchanged, as they do without activity data. */
export async function runVolumeGuidedAlignment(input: VolumeGuidedInput): Promise<VolumeGuidedResult> {
  return {
    words: input.words,
    uncertainties: [{ kind: "vad_unavailable", severity: "low", startSec: 0, endSec: input.durationSec }],
    methodSummary: "vad_unavailable",
  };
}
