// One matter analysis: three language-model requests over the transcript text (summary, entities,
// channel labels), each allowed to fail on its own, folded into the record stored in the case
// metadata; and how that record fills the matter fields that are still empty.
import { runLlmTextCompletion } from "../../zevuzoreduz/llmText";
import {
  type CaseMetadata,
  type ChannelAnalysisInput,
  channelExcerpt,
  findCaseMetadataField,
  isPlainObject,
  type MatterIntelRecord,
} from "./matterMetadata";
import { MATTER_CHANNEL_LABELS_SYSTEM_PROMPT, MATTER_ENTITIES_SYSTEM_PROMPT, MATTER_SUMMARY_SYSTEM_PROMPT } from "./matterPrompts";

const TEXT_LIMIT = 14000;
const HEAD_CHARS = 9100;
const TAIL_CHARS = 4200;
const MAX_NAMES = 24;
const MAX_LOCATIONS = 16;
const MAX_KNOWN_SPEAKERS = 24;

const MATTER_STEP_IDS = {
  summary: "matter-intel-summary",
  entities: "matter-intel-entities",
  channelLabels: "matter-intel-channel-labels",
} as const;

export function truncateForMatterAnalysis(text: string): string {
  const trimmed = text.trim();
  if (trimmed.length <= TEXT_LIMIT) return trimmed;
  return `${trimmed.slice(0, HEAD_CHARS)}\n\n[… middle omitted for length …]\n\n${trimmed.slice(-TAIL_CHARS)}`;
}

/** What the panel says of an answer that holds no JSON (the model answered in prose). */
export const UNREADABLE_ANSWER = "The analysis could not be read: the language model did not answer in the expected form.";

/**
 * The model's JSON: the first fenced block when there is one, else the whole answer. An answer
 * that is no JSON fails with the system's words; its text goes to the debug console.
 */
export function parseModelJson(output: string): unknown {
  const trimmed = output.trim();
  const fenced = /```(?:json)?\s*([\s\S]*?)```/i.exec(trimmed);
  try {
    return JSON.parse(fenced ? fenced[1].trim() : trimmed);
  } catch {
    console.warn(`[tavik:fe] the language model's answer is not JSON:\n${output}`);
    throw new Error(UNREADABLE_ANSWER);
  }
}

export interface MatterEntities {
  court: string | null;
  judge: string | null;
  matter: string | null;
  prosecutor: string | null;
  defence: string | null;
  names: string[];
  locations: string[];
}

const NO_ENTITIES: MatterEntities = { court: null, judge: null, matter: null, prosecutor: null, defence: null, names: [], locations: [] };

const asObject = (value: unknown): Record<string, unknown> => (isPlainObject(value) ? value : {});

function optionalText(value: unknown, key: string): string | null {
  if (value === undefined || value === null) return null;
  if (typeof value !== "string") throw new Error(`Entities field "${key}" is not text`);
  return value.trim() || null;
}

const textList = (value: unknown, max: number): string[] =>
  Array.isArray(value) ? value.map((v) => String(v ?? "").trim()).filter(Boolean).slice(0, max) : [];

export function readEntities(output: string): MatterEntities {
  const doc = asObject(parseModelJson(output));
  return {
    court: optionalText(doc.court, "court"),
    judge: optionalText(doc.judge, "judge"),
    matter: optionalText(doc.matter, "matter"),
    prosecutor: optionalText(doc.prosecutor, "prosecutor"),
    defence: optionalText(doc.defence, "defence"),
    names: textList(doc.names, MAX_NAMES),
    locations: textList(doc.locations, MAX_LOCATIONS),
  };
}

export function readChannelLabels(output: string, channelCount: number): (string | null)[] {
  const labels: (string | null)[] = Array.from({ length: channelCount }, () => null);
  const channels = asObject(parseModelJson(output)).channels;
  if (!Array.isArray(channels)) return labels;
  for (const entry of channels) {
    const { index, label } = asObject(entry);
    if (typeof index !== "number" || !Number.isInteger(index) || index < 0 || index >= channelCount) continue;
    labels[index] = typeof label === "string" && label.trim() ? label.trim() : null;
  }
  return labels;
}

const channelRequestDue = (input: ChannelAnalysisInput | null | undefined): input is ChannelAnalysisInput =>
  !!input && input.channelCount >= 2 && Array.from({ length: input.channelCount }, (_, i) => channelExcerpt(input, i)).some((e) => e.trim());

function buildChannelLabelsUserText(truncatedText: string, input: ChannelAnalysisInput): string {
  const n = input.channelCount;
  const lines = ["Overall transcript context (truncated):", truncatedText, "", `There are ${n} recorder channels. Suggest a label for each based on its excerpt:`];
  for (let i = 0; i < n; i++) {
    const excerpt = channelExcerpt(input, i).trim();
    lines.push("", `--- Channel ${i + 1} (index ${i}) ---`, excerpt || "(no speech detected on this channel yet)");
  }
  return lines.join("\n");
}

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

async function settle<T>(work: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: string }> {
  try {
    return { ok: true, value: await work() };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}

export interface MatterAnalysisInput {
  sourceText: string;
  transcriptId: string;
  wordCount: number;
  textHash: string;
  channelInput: ChannelAnalysisInput | null | undefined;
}

export async function runMatterAnalysis(input: MatterAnalysisInput): Promise<{ record: MatterIntelRecord; entities: MatterEntities }> {
  const text = truncateForMatterAnalysis(input.sourceText);
  const ask = (systemPrompt: string, userText: string, stepId: string) =>
    runLlmTextCompletion({ systemPrompt, userText, stepId, transcriptId: input.transcriptId });
  const channelInput = channelRequestDue(input.channelInput) ? input.channelInput : null;
  const [summary, entities, labels] = await Promise.all([
    settle(async () => (await ask(MATTER_SUMMARY_SYSTEM_PROMPT, text, MATTER_STEP_IDS.summary)).text),
    settle(async () => readEntities((await ask(MATTER_ENTITIES_SYSTEM_PROMPT, text, MATTER_STEP_IDS.entities)).result.text ?? "")),
    channelInput
      ? settle(async () => {
          const reply = await ask(MATTER_CHANNEL_LABELS_SYSTEM_PROMPT, buildChannelLabelsUserText(text, channelInput), MATTER_STEP_IDS.channelLabels);
          return readChannelLabels(reply.result.text ?? "", channelInput.channelCount);
        })
      : null,
  ]);
  const record: MatterIntelRecord = {
    generatedAt: new Date().toISOString(),
    sourceWordCount: input.wordCount,
    sourceTextHash: input.textHash,
  };
  if (input.channelInput?.sourceChannelHash) record.sourceChannelHash = input.channelInput.sourceChannelHash;
  if (summary.ok) record.summary = summary.value;
  else record.summaryError = summary.error;
  const found = entities.ok ? entities.value : NO_ENTITIES;
  if (entities.ok) {
    Object.assign(record, {
      names: found.names,
      locations: found.locations,
      courtSuggested: found.court,
      judgeSuggested: found.judge,
      matterSuggested: found.matter,
      prosecutorSuggested: found.prosecutor,
      defenceSuggested: found.defence,
    });
  } else record.entitiesError = entities.error;
  if (labels) {
    if (labels.ok) record.channelLabelsSuggested = labels.value;
    else record.channelLabelsError = labels.error;
  }
  return { record, entities: found };
}

const FILLS: { key: "court" | "judge" | "matter" | "prosecutor" | "defence"; lookup: string[] }[] = [
  { key: "court", lookup: ["court", "courtName"] },
  { key: "judge", lookup: ["judge"] },
  { key: "matter", lookup: ["matter", "case"] },
  { key: "prosecutor", lookup: ["prosecutor", "crown"] },
  { key: "defence", lookup: ["defence", "defense"] },
];

/**
 * The metadata after an analysis, built from the metadata as it stands when the replies arrive (so
 * edits made during the run survive): the record, empty fields filled, names merged into the known
 * speakers, the locations replaced.
 */
export function applyMatterAnalysis(meta: CaseMetadata, record: MatterIntelRecord, entities: MatterEntities, hasCaseTitle: boolean): CaseMetadata {
  const next: CaseMetadata = { ...meta, aiMatterIntel: record };
  for (const { key, lookup } of FILLS) {
    const value = entities[key];
    if (!value || (key === "matter" && hasCaseTitle)) continue;
    if (findCaseMetadataField(meta, lookup) === undefined) next[key] = value;
  }
  if (entities.names.length) {
    const stored = Array.isArray(meta.knownSpeakers) ? meta.knownSpeakers : [];
    next.knownSpeakers = [...new Set([...stored, ...entities.names])].slice(0, MAX_KNOWN_SPEAKERS);
  }
  if (entities.locations.length) next.locations = entities.locations;
  return next;
}
