// Speech recognition of a file, or of a stretch of it, to words on the file's time line.
import { createStepInput, inferAudioFormatFromPath } from "../../pipeline/ts";
import { extractAudioSegment, getFileSize } from "../client";
import { createTranscriptionStep } from "./recipeServices";
import type { RecognisedWord } from "./types";

/** @public Channel tools recognise whole channel files with it. */
export async function transcribeAudioFileToWords(path: string): Promise<RecognisedWord[]> {
  const fileName = path.split(/[\\/]/).filter(Boolean).at(-1) || "channel.mp3";
  const fileSize = Math.max(1, Number(await getFileSize(path)) || 0);
  const step = createTranscriptionStep();
  const location = {
    filePath: path,
    fileName,
    fileSize,
    format: inferAudioFormatFromPath(path),
    createdAt: new Date().toISOString(),
    metadata: {},
  };
  const output = await step.run(createStepInput(location, { stepId: step.id, executionId: `boost_${Date.now()}` }));
  if (output.error) throw new Error(output.error);
  return output.data ?? [];
}

/** Words of [start, end] of the file, with times of the whole file. */
export async function transcribeSegmentFromFile(path: string, start: number, end: number): Promise<RecognisedWord[]> {
  const a = Math.max(0, start);
  const b = Math.max(a, end);
  if (b <= a) return [];
  const segment = await extractAudioSegment(path, a, b);
  const words = await transcribeAudioFileToWords(segment);
  return words.map((w) => {
    const wordStart = w.start ?? 0;
    return { ...w, start: wordStart + a, end: (w.end ?? wordStart) + a };
  });
}
