// The two text steps after speaker assignment: Australian spelling of every word, and court
// formatting of the transcript by a language model, chunk by chunk, keeping word timings.
import { getUserSettings, runReplicateLLM } from "../../../ui/client";
import { createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";
import {
  applyAustralianSpellingToWords,
  buildCourtFormatChunks,
  buildCourtFormatSystemPromptFromSettings,
  countAustralianSpellingChanges,
  leadingFragmentReview,
  stripCourtFormatLlmPreamble,
} from "./courtText";
import { distinctSpeakerLabels, isBreakToken, spliceFormattedChunkIntoWords } from "./realign";

const wordsOf = (input: StepInput): WordJson[] => (Array.isArray(input.data) ? (input.data as WordJson[]) : []);
const isOn = (flag: unknown) => flag !== false;

function processingLog(stepName: string, input: number, output: WordJson[], speakers: [number, number], wordLevel: boolean, rendered: boolean) {
  return {
    stepName,
    inputWordCount: input,
    outputWordCount: output.length,
    inputSpeakerCount: speakers[0],
    outputSpeakerCount: speakers[1],
    wordLevelModified: wordLevel,
    renderedModified: rendered,
  };
}

/** @public */
export class AustralianSpellingStep implements RecipeStep {
  id = "australian-spelling";
  name = "Australian Spelling";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  costEstimate = 0;
  ui = { label: "AU Spelling", colorClass: "bg-emerald-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const enabled = isOn((await getUserSettings()).enableAustralianSpelling);
    const ids = { stepId: this.id, executionId: input.executionId };
    if (!enabled || words.length === 0) {
      return createStepOutput(words, {
        ...ids,
        metadata: { australianSpelling: { enabled, appliedCount: 0, ...(enabled ? {} : { skipped: true }) } },
        processingLog: processingLog(this.name, words.length, words, [0, 0], false, false),
      });
    }
    const appliedCount = countAustralianSpellingChanges(words);
    const out = applyAustralianSpellingToWords(words);
    return createStepOutput(out, {
      ...ids,
      metadata: { australianSpelling: { enabled: true, appliedCount } },
      processingLog: processingLog(this.name, words.length, out, [0, 0], appliedCount > 0, appliedCount > 0),
    });
  }
}

/** Whether the spoken words differ in count or text; the break tokens a multi-line answer brings are no change. */
function textChanged(before: WordJson[], after: WordJson[]): boolean {
  const spoken = (words: WordJson[]) => words.filter((word) => !isBreakToken(word));
  const [a, b] = [spoken(before), spoken(after)];
  return a.length !== b.length || b.some((word, i) => word.word !== a[i].word);
}

/** @public */
export class CourtFormattingStep implements RecipeStep {
  id = "court-formatting";
  name = "Court Formatting";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  costEstimate = 0.01;
  ui = { label: "Court Format", colorClass: "bg-indigo-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    // Every recognised word stays; the opening words before a wide gap are only flagged for
    // review (a stray fragment before the hearing and the hearing's first sentence look alike).
    const fragment = leadingFragmentReview(words);
    const opening = { leadingOrphanWordsTrimmed: 0, ...(fragment ? { leadingFragmentReview: fragment } : {}) };
    const settings = await getUserSettings();
    const enabled = isOn(settings.enableAustralianCourtFormatting);
    const ids = { stepId: this.id, executionId: input.executionId };
    const untouched = (courtFormatting: Record<string, unknown>) =>
      createStepOutput(words, {
        ...ids,
        metadata: { courtFormatting: { ...courtFormatting, ...opening } },
        processingLog: processingLog(this.name, words.length, words, [0, 0], false, false),
      });
    if (!enabled || words.length === 0) return untouched({ enabled, skipped: !enabled, chunksProcessed: 0 });
    if (!settings.replicateToken) {
      console.warn(`[${this.name}] Replicate token missing — skipping court formatting`);
      return untouched({ enabled: true, skipped: true, reason: "no_replicate_token" });
    }

    const systemPrompt = buildCourtFormatSystemPromptFromSettings(settings);
    const chunks = buildCourtFormatChunks(words);
    const inputSpeakerCount = distinctSpeakerLabels(words).size;
    let current = words;
    let modified = false;
    let chunksProcessed = 0;
    let collapsed = 0;
    let overSplit = 0;
    // Last to first: a splice that changes the word count leaves the earlier chunks' indices valid.
    for (let index = chunks.length - 1; index >= 0; index--) {
      const chunk = chunks[index];
      try {
        const reply = (await runReplicateLLM(systemPrompt, chunk.text, null)) as { text?: unknown } | null;
        const text = stripCourtFormatLlmPreamble(typeof reply?.text === "string" ? reply.text.trim() : "");
        if (text === "") continue;
        const spliced = spliceFormattedChunkIntoWords(current, chunk, text);
        if (spliced === current) {
          const source = current.slice(chunk.wordStartIdx, chunk.wordEndIdx + 1);
          if (distinctSpeakerLabels(source).size >= 2) {
            collapsed++;
            console.warn(`[${this.name}] chunk ${index} rejected: formatted output collapsed distinct speakers — keeping original words`);
          } else {
            overSplit++;
            console.warn(`[${this.name}] chunk ${index} rejected: formatted output over-split single-source speakers — keeping original words`);
          }
          continue;
        }
        if (textChanged(current, spliced)) {
          current = spliced;
          modified = true;
        }
        chunksProcessed++;
      } catch (error) {
        console.warn(`[${this.name}] chunk ${index} failed`, error);
      }
    }
    const outputSpeakerCount = distinctSpeakerLabels(current).size;
    return createStepOutput(current, {
      ...ids,
      metadata: {
        courtFormatting: {
          enabled: true,
          chunksProcessed,
          chunkCount: chunks.length,
          chunksRejectedForSpeakerCollapse: collapsed,
          chunksRejectedForSpeakerOverSplit: overSplit,
          inputSpeakerCount,
          outputSpeakerCount,
          ...opening,
        },
      },
      processingLog: processingLog(this.name, words.length, current, [inputSpeakerCount, outputSpeakerCount], modified, modified),
    });
  }
}
