// "speaker-summary": the words unchanged, with a segment-by-segment rendering of the transcript and
// per-speaker figures in the step's metadata, where the editor reads the segments.
import { createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";
import { wordStepProcessingLog, wordsOf } from "./stepContext";

export interface SpeakerSegment {
  speaker: string;
  start: number;
  end: number;
  text: string;
  wordCount: number;
}

export interface PerSpeakerStats {
  segmentCount: number;
  wordCount: number;
  speakingSeconds: number;
}

const time = (value: unknown) => (typeof value === "number" ? value : 0);

/** Consecutive words of one speaker (labels compared exactly) become one segment. */
export function groupWordsBySpeaker(words: readonly WordJson[]): SpeakerSegment[] {
  const segments: SpeakerSegment[] = [];
  let current: SpeakerSegment | undefined;
  let currentLabel: WordJson["speaker"];
  for (const word of words) {
    if (current && (word.speaker ?? undefined) === (currentLabel ?? undefined)) {
      current.end = word.end;
      current.text += ` ${word.word}`;
      current.wordCount += 1;
      continue;
    }
    currentLabel = word.speaker;
    current = { speaker: word.speaker ?? "", start: word.start, end: word.end, text: word.word, wordCount: 1 };
    segments.push(current);
  }
  return segments;
}

/** "[startMs:endMs] SPEAKER: text" per segment, with a blank line between segments. */
export function renderTranscriptForLLM(segments: readonly SpeakerSegment[]): string {
  return segments.map((s) => `[${Math.round(s.start * 1000)}:${Math.round(s.end * 1000)}] ${s.speaker}: ${s.text}`).join("\n\n");
}

export function perSpeakerStats(segments: readonly SpeakerSegment[]): Record<string, PerSpeakerStats> {
  const stats: Record<string, PerSpeakerStats> = {};
  for (const segment of segments) {
    const label = segment.speaker || "UNKNOWN";
    const entry = (stats[label] ??= { segmentCount: 0, wordCount: 0, speakingSeconds: 0 });
    entry.segmentCount += 1;
    entry.wordCount += segment.wordCount;
    entry.speakingSeconds += Math.max(0, segment.end - segment.start);
  }
  return stats;
}

export function buildHumanReadableTranscript(words: readonly WordJson[]) {
  const segments = groupWordsBySpeaker(words);
  const speakerList = [...new Set(segments.map((s) => s.speaker).filter((s) => s !== ""))];
  const totalDuration = words.length === 0 ? 0 : Math.max(0, time(words[words.length - 1].end) - time(words[0].start));
  return { segments, renderedText: renderTranscriptForLLM(segments), speakerList, totalDuration, totalWords: words.length };
}

/** @public */
export class SpeakerSummaryStep implements RecipeStep {
  id = "speaker-summary";
  name = "Speaker Summary";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Speaker Summary", colorClass: "bg-purple-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    try {
      const humanReadableTranscript = buildHumanReadableTranscript(words);
      const speakers = humanReadableTranscript.speakerList.length;
      return createStepOutput(words, {
        ...ids,
        metadata: { speakerSummary: { humanReadableTranscript, perSpeakerStats: perSpeakerStats(humanReadableTranscript.segments) } },
        processingLog: wordStepProcessingLog(this.name, words, words, false, [speakers, speakers]),
      });
    } catch (error) {
      return createStepOutput(words, { ...ids, error: String(error) });
    }
  }
}
