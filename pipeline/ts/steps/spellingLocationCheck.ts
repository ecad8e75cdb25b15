// "spelling-location-check": prepares the spelling-and-location review request (the opening of
// the transcript and the case facts) and attaches it with no suggestions; the words stay as they are.
import { createStepOutput, type RecipeStep, type StepInput } from "../model/records";
import { wordStepProcessingLog, wordsOf } from "./stepContext";

type Fields = Record<string, unknown>;

const EXCERPT_WORDS = 200;
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : undefined);

export interface SpellingLocationRequest {
  transcriptExcerpt: string;
  caseMetadata?: { caseNumber?: string; matter?: string; location?: string; judge?: string; prosecutor?: string; defendant?: string };
  focus: "case_numbers" | "locations" | "legal_terms" | "names" | "all";
}

/** The first 200 words and the case facts (an FLS record's, else the case metadata), the judge falling back to the magistrate. */
export function buildSpellingLocationRequest(words: readonly { word?: string }[], metadata: Fields): SpellingLocationRequest {
  const transcriptExcerpt = words
    .slice(0, EXCERPT_WORDS)
    .map((w) => w.word ?? "")
    .join(" ");
  const facts = isFields(metadata.flsMetadata) ? metadata.flsMetadata : isFields(metadata.caseMetadata) ? metadata.caseMetadata : undefined;
  if (!facts) return { transcriptExcerpt, focus: "all" };
  const entries = {
    caseNumber: text(facts.case_number) ?? text(facts.caseNumber),
    matter: text(facts.matter),
    location: text(facts.location),
    judge: text(facts.judge) ?? text(facts.magistrate),
    prosecutor: text(facts.prosecutor),
    defendant: text(facts.defendant),
  };
  const caseMetadata = Object.fromEntries(Object.entries(entries).filter(([, value]) => value !== undefined));
  return { transcriptExcerpt, caseMetadata, focus: "all" };
}

/** @public */
export class SpellingLocationCheckStep implements RecipeStep {
  id = "spelling-location-check";
  name = "Spelling & Location Check";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  costEstimate = 0.002;
  ui = { label: "Spelling & Location", colorClass: "bg-amber-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const request = buildSpellingLocationRequest(words, input.metadata ?? {});
    return createStepOutput(words, {
      stepId: this.id,
      executionId: input.executionId,
      metadata: { spellingLocationCheck: { request, suggestions: [], appliedCount: 0 } },
      processingLog: wordStepProcessingLog(this.name, words, words, false, [0, 0]),
    });
  }
}
