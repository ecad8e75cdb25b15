// The recipe builder's model: the palette of steps a user recipe is made of, the starter
// templates, the rules that keep a list of rows a graph whose parents come first, and the
// conversion of rows into a runnable "Ad-hoc recipe". A saved recipe is only its rows; every run
// builds its steps again from them.
import { AustralianSpellingStep, CourtFormattingStep } from "../court/courtSteps";
import type { Recipe, RecipeStep } from "../model/records";
import { WhisperXTranscriptionStep } from "../steps/asr/whisperxTranscription";
import { createAudioToMp3Step } from "../steps/audioToMp3";
import { ChannelVolumeAnalysisStep } from "../steps/channelVolumeAnalysis";
import { ZevuzoreduZegmentCleanupStep } from "../steps/segmentCleanup";
import { ChannelBasedSpeakerAssignmentStep } from "../steps/speakerAssignment";
import { SpeakerSummaryStep } from "../steps/speakerSummary";
import { SpellingLocationCheckStep } from "../steps/spellingLocationCheck";
import { SaveZevuzoreduZtep } from "../steps/saveTranscript";
import { createTrmFourChannelSplitStep } from "../steps/trmFourChannelSplit";
import { createChannelSplitToAudioAdapter, createMergeWordJsonArraysAdapter, createTakeFirstFileAdapter } from "./paletteAdapters";

export interface RecipeBuilderRow {
  paletteKey: string;
  dependsOnIndices: number[];
}

export const PALETTE_GROUPS = [
  { key: "source", title: "Source" },
  { key: "trm", title: "TRM & channels" },
  { key: "asr", title: "Transcription" },
  { key: "post", title: "Post-process" },
  { key: "save", title: "Save" },
] as const;
export type PaletteGroup = (typeof PALETTE_GROUPS)[number]["key"];

export interface PaletteEntry {
  key: string;
  name: string;
  inputType: string;
  outputType: string;
  adapter: boolean;
  group: PaletteGroup;
  label: string;
  /** The step of a row; the builder then sets its id and parents. */
  create: (stepId: string) => RecipeStep;
}

const WORDS = { inputType: "WordJsonArray", outputType: "WordJsonArray", adapter: false } as const;
const MIX_ADAPTER = { inputType: "ChannelSplitOutput", outputType: "AudioLocation", adapter: true, group: "trm" } as const;
const channelEntry = (index: number): PaletteEntry => ({
  key: `channel-split-to-channel-${index}`,
  name: `Use channel ${index + 1} (adapter)`,
  ...MIX_ADAPTER,
  label: `Ch ${index + 1} → AudioLocation`,
  create: (id) => createChannelSplitToAudioAdapter(id, index),
});

export const RECIPE_PALETTE: readonly PaletteEntry[] = [
  { key: "array-to-first", name: "Take first file (adapter)", inputType: "AudioLocationArray", outputType: "AudioLocation", adapter: true, group: "source", label: "First file", create: createTakeFirstFileAdapter },
  { key: "audio-to-mp3", name: "Audio to MP3", inputType: "AudioLocationArray", outputType: "AudioLocation", adapter: false, group: "source", label: "Audio → MP3", create: createAudioToMp3Step },
  { key: "trm-4ch-split", name: "TRM 4-Channel Split", inputType: "AudioLocation", outputType: "ChannelSplitOutput", adapter: false, group: "trm", label: "TRM 4ch split", create: createTrmFourChannelSplitStep },
  { key: "channel-split-to-audio", name: "Use combined mix (adapter)", ...MIX_ADAPTER, label: "Mix → AudioLocation", create: (id) => createChannelSplitToAudioAdapter(id) },
  ...[0, 1, 2, 3].map(channelEntry),
  { key: "channel-volume-analysis", name: "Channel Volume Analysis", inputType: "ChannelSplitOutput", outputType: "ChannelSplitOutput", adapter: false, group: "trm", label: "Channel volume", create: () => new ChannelVolumeAnalysisStep() },
  { key: "whisperx-transcription", name: "WhisperX Transcription", inputType: "AudioLocation", outputType: "WordJsonArray", adapter: false, group: "asr", label: "WhisperX", create: () => new WhisperXTranscriptionStep() },
  { key: "merge-word-json-arrays", name: "Merge Zevuzoreduz", inputType: "WordJsonArrayArray", outputType: "WordJsonArray", adapter: true, group: "asr", label: "Merge transcripts", create: createMergeWordJsonArraysAdapter },
  { key: "speaker-summary", name: "Speaker Summary", ...WORDS, group: "post", label: "Speaker summary", create: () => new SpeakerSummaryStep() },
  { key: "channel-based-speaker-assignment", name: "Channel-Based Speaker Assignment", ...WORDS, group: "post", label: "Channel speaker assignment", create: () => new ChannelBasedSpeakerAssignmentStep() },
  { key: "australian-spelling", name: "Australian Spelling", ...WORDS, group: "post", label: "AU spelling", create: () => new AustralianSpellingStep() },
  { key: "court-formatting", name: "Court Formatting (LLM)", ...WORDS, group: "post", label: "Court formatting", create: () => new CourtFormattingStep() },
  { key: "transcript-segment-cleanup", name: "Transcript Segment Cleanup", ...WORDS, group: "post", label: "Segment cleanup", create: () => new ZevuzoreduZegmentCleanupStep() },
  { key: "spelling-location-check", name: "Spelling & Location Check", ...WORDS, group: "post", label: "Spellcheck", create: () => new SpellingLocationCheckStep() },
  { key: "save-transcript", name: "Save Transcript", ...WORDS, group: "save", label: "Save", create: () => new SaveZevuzoreduZtep() },
];

const paletteByKey = new Map(RECIPE_PALETTE.map((entry) => [entry.key, entry]));

export interface RecipeTemplate {
  id: string;
  title: string;
  description: string;
  rows: RecipeBuilderRow[];
}

/** Rows from [key, parent indices] pairs. */
const rowsOf = (...pairs: [string, number[]][]): RecipeBuilderRow[] => pairs.map(([paletteKey, dependsOnIndices]) => ({ paletteKey, dependsOnIndices }));

export const RECIPE_STARTER_TEMPLATES: readonly RecipeTemplate[] = [
  {
    id: "simple",
    title: "Simple",
    description: "Normalize to MP3, run WhisperX on that file, then save the transcript.",
    rows: rowsOf(["audio-to-mp3", []], ["whisperx-transcription", [0]], ["save-transcript", [1]]),
  },
  {
    id: "simple-speaker-summary",
    title: "Simple + speaker summary",
    description: "Same as Simple, plus speaker summary metadata (segments for UI) before save.",
    rows: rowsOf(["audio-to-mp3", []], ["whisperx-transcription", [0]], ["speaker-summary", [1]], ["save-transcript", [2]]),
  },
  {
    id: "trm-combined-mix",
    title: "TRM → combined mix → WhisperX",
    description: "Pick first file, split TRM to channels, use the combined mix for one WhisperX pass, then save.",
    rows: rowsOf(["array-to-first", []], ["trm-4ch-split", [0]], ["channel-split-to-audio", [1]], ["whisperx-transcription", [2]], ["save-transcript", [3]]),
  },
  {
    id: "trm-volume-speakers",
    title: "TRM + volume + channel speakers",
    description: "Split TRM, analyze channel volume, transcribe mix, assign speakers from channels, save.",
    rows: rowsOf(
      ["array-to-first", []],
      ["trm-4ch-split", [0]],
      ["channel-volume-analysis", [1]],
      ["channel-split-to-audio", [1]],
      ["whisperx-transcription", [3]],
      ["channel-based-speaker-assignment", [4]],
      ["save-transcript", [5]],
    ),
  },
  {
    id: "with-spellcheck",
    title: "Simple + spellcheck",
    description: "Normalize, WhisperX, spelling and location pass, then save.",
    rows: rowsOf(["audio-to-mp3", []], ["whisperx-transcription", [0]], ["spelling-location-check", [1]], ["save-transcript", [2]]),
  },
];

/** A new recipe starts as "Simple + speaker summary". */
export const DEFAULT_RECIPE_BUILDER_ROWS: readonly RecipeBuilderRow[] = RECIPE_STARTER_TEMPLATES[1].rows;

/**
 * Parents only among earlier rows, each once, ascending; a row other than the first that is left
 * with none waits on the row before it. Indices that point forward, past the list or at the row
 * itself are dropped rather than reported.
 */
export function normalizeBuilderRows(rows: readonly RecipeBuilderRow[]): RecipeBuilderRow[] {
  return rows.map((row, n) => {
    const kept = [...new Set(row.dependsOnIndices)].filter((i) => Number.isInteger(i) && i >= 0 && i < n).sort((a, b) => a - b);
    return { paletteKey: row.paletteKey, dependsOnIndices: kept.length === 0 && n > 0 ? [n - 1] : kept };
  });
}

export const builderRowStepId = (rows: readonly RecipeBuilderRow[], n: number) => `adhoc_${rows[n].paletteKey}_${n}`;

/** The short label a row shows; the palette key for a key the palette lacks. */
export const builderRowLabel = (row: RecipeBuilderRow) => paletteByKey.get(row.paletteKey)?.label ?? row.paletteKey;

/** Rows by depth: the first row is stage 0, every other row one stage after its deepest parent. */
export function builderRowStages(rows: readonly RecipeBuilderRow[]): number[][] {
  const normal = normalizeBuilderRows(rows);
  const depth: number[] = [];
  normal.forEach((row, n) => {
    depth[n] = n === 0 ? 0 : 1 + Math.max(...row.dependsOnIndices.map((i) => depth[i]));
  });
  const stages: number[][] = Array.from({ length: depth.length === 0 ? 0 : Math.max(...depth) + 1 }, () => []);
  depth.forEach((d, n) => stages[d].push(n));
  return stages;
}

export function createPaletteStep(key: string, stepId: string, dependsOn?: string[]): RecipeStep {
  const entry = paletteByKey.get(key);
  if (!entry) throw new Error(`Unknown palette step: ${key}`);
  const step = entry.create(stepId);
  // class steps keep their methods: the id, parents and palette key are set on the object itself
  step.id = stepId;
  step.paletteKey = key;
  if (dependsOn && dependsOn.length > 0) step.dependsOn = dependsOn;
  else delete step.dependsOn;
  return step;
}

const fits = (step: RecipeStep, parent: RecipeStep) => parent.outputType === step.inputType || step.inputType === `${parent.outputType}Array`;

/**
 * Every parent must fit its step (the engine's own check is looser: one fitting parent is enough
 * for it). Null when the chain holds, else the first failure's text.
 */
export function checkStepChain(steps: readonly RecipeStep[]): string | null {
  if (steps.length === 0) return "No steps";
  const byId = new Map(steps.map((step) => [step.id, step]));
  for (const [n, step] of steps.entries()) {
    const parents = step.dependsOn && step.dependsOn.length > 0 ? step.dependsOn : n > 0 ? [steps[n - 1].id] : [];
    for (const id of parents) {
      const parent = byId.get(id);
      if (!parent) return `Step "${step.name}" depends on unknown id "${id}"`;
      if (!fits(step, parent)) return `Type mismatch: "${step.name}" expects ${step.inputType} but "${parent.name}" outputs ${parent.outputType}`;
    }
  }
  return null;
}

/** The runnable recipe of a list of rows; throws the chain's failure, or an unknown key. */
export function buildRecipeFromRows(rows: readonly RecipeBuilderRow[]): Recipe {
  const normal = normalizeBuilderRows(rows);
  const ids = normal.map((_, n) => builderRowStepId(normal, n));
  const steps = normal.map((row, n) => createPaletteStep(row.paletteKey, ids[n], row.dependsOnIndices.map((i) => ids[i])));
  const failure = checkStepChain(steps);
  if (failure !== null) throw new Error(failure);
  return {
    id: `adhoc-${Date.now()}`,
    name: "Ad-hoc recipe",
    description: "Built in RecipeBuilder",
    inputType: steps[0].inputType,
    outputType: steps[steps.length - 1].outputType,
    executionTimeout: 300000,
    steps,
    maxConcurrency: 4,
  };
}

/** Rows in a new order, each parent index following its row; `order` lists old indices. */
function reorder(rows: readonly RecipeBuilderRow[], order: number[]): RecipeBuilderRow[] {
  const moved = new Map(order.map((old, now) => [old, now]));
  return normalizeBuilderRows(
    order.map((old) => ({
      paletteKey: rows[old].paletteKey,
      dependsOnIndices: rows[old].dependsOnIndices.filter((i) => moved.has(i)).map((i) => moved.get(i) as number),
    })),
  );
}

/** A parent that ends up below its dependant is dropped; the dependant then waits on the row before it. */
export function moveRecipeRow(rows: readonly RecipeBuilderRow[], from: number, to: number): RecipeBuilderRow[] {
  const order = rows.map((_, i) => i);
  if (from < 0 || from >= rows.length || to < 0 || to >= rows.length) return normalizeBuilderRows(rows);
  order.splice(to, 0, ...order.splice(from, 1));
  return reorder(rows, order);
}

export function removeRecipeRow(rows: readonly RecipeBuilderRow[], index: number): RecipeBuilderRow[] {
  return reorder(rows, rows.map((_, i) => i).filter((i) => i !== index));
}

// The same operations under the names the recipes page uses.
/** @alias */
export const normalizeRecipeRows = normalizeBuilderRows;
/** @alias */
export const validateRecipeSteps = checkStepChain;
/** @alias */
export const recipeStageWaves = builderRowStages;
/** @alias */
export const paletteStepLabel = builderRowLabel;
/** @alias */
export const paletteStepId = builderRowStepId;
