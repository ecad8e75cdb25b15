// The text side of court formatting: the Australian spelling table, the built-in presets and the
// system prompt built from them, the leading-orphan trim, chunks of whole speaker lines, and the
// clean-up of the model's answer. All synchronous; the editor's selection actions use them too.
import type { WordJson } from "../model/records";
import { AUSTRALIAN_GENERAL_COURT_RULES, COURT_FORMAT_PROMPT_OPENING, NSW_COURT_RULES, QLD_COURT_RULES } from "./courtRules";
import type { CourtFormatChunk } from "./realign";

export { AUSTRALIAN_GENERAL_COURT_RULES, NSW_COURT_RULES, QLD_COURT_RULES } from "./courtRules";

/** @public */
export const DEFAULT_COURT_FORMAT_PRESET_ID = "builtin/australian-general";
/** @public */
export const QLD_COURT_FORMAT_PRESET_ID = "builtin/qld";
/** @public */
export const NSW_COURT_FORMAT_PRESET_ID = "builtin/nsw";

export interface CourtFormatPreset {
  id: string;
  name: string;
  rulesText: string;
  builtIn?: boolean;
  createdAt: string;
  updatedAt: string;
}

const builtIn = (id: string, name: string, rulesText: string, at: string): CourtFormatPreset => ({ id, name, rulesText, builtIn: true, createdAt: at, updatedAt: at });

export const BUILT_IN_COURT_FORMAT_PRESETS: readonly CourtFormatPreset[] = [
  builtIn(DEFAULT_COURT_FORMAT_PRESET_ID, "Australian (general)", AUSTRALIAN_GENERAL_COURT_RULES, "2026-01-01T00:00:00.000Z"),
  builtIn(QLD_COURT_FORMAT_PRESET_ID, "Queensland", QLD_COURT_RULES, "2026-07-05T00:00:00.000Z"),
  builtIn(NSW_COURT_FORMAT_PRESET_ID, "New South Wales", NSW_COURT_RULES, "2026-07-05T00:00:00.000Z"),
];

/** @public */
export const BUILT_IN_COURT_FORMAT_PRESET_IDS: readonly string[] = BUILT_IN_COURT_FORMAT_PRESETS.map((preset) => preset.id);

export const isBuiltInCourtFormatPresetId = (id: string) => BUILT_IN_COURT_FORMAT_PRESET_IDS.includes(id);

/** @public */
export function resolveBuiltInCourtFormatPresetRules(id: string): string | undefined {
  return BUILT_IN_COURT_FORMAT_PRESETS.find((preset) => preset.id === id)?.rulesText;
}

// ---- Australian spelling ----

const HONORIFIC_ROWS: [RegExp, string][] = [
  [/\bYour [hH]onor\b/g, "Your Honour"],
  [/\bHis [hH]onor\b/g, "His Honour"],
  [/\bHer [hH]onor\b/g, "Her Honour"],
];

const WORD_ROWS: [string, string][] = [
  ["organize", "organise"], ["organized", "organised"], ["organizing", "organising"], ["organization", "organisation"], ["organizations", "organisations"],
  ["recognize", "recognise"], ["recognized", "recognised"], ["recognizing", "recognising"],
  ["analyze", "analyse"], ["analyzed", "analysed"], ["analyzing", "analysing"],
  ["finalize", "finalise"], ["finalized", "finalised"], ["finalizing", "finalising"],
  ["defense", "defence"], ["offense", "offence"], ["license", "licence"],
  ["practice", "practise"], ["practiced", "practised"], ["practicing", "practising"],
  ["center", "centre"], ["centers", "centres"], ["centered", "centred"], ["centering", "centring"],
  ["color", "colour"], ["colors", "colours"], ["colored", "coloured"], ["coloring", "colouring"],
  ["favor", "favour"], ["favors", "favours"], ["favored", "favoured"], ["favoring", "favouring"], ["favorite", "favourite"], ["favorites", "favourites"],
  ["labor", "labour"],
  ["behavior", "behaviour"], ["behaviors", "behaviours"], ["behavioral", "behavioural"],
  ["honor", "honour"], ["honors", "honours"], ["honored", "honoured"], ["honoring", "honouring"],
  ["judgment", "judgement"],
  ["program", "programme"], ["programs", "programmes"],
];

/** The 48 rows in the order they are applied: 3 honorific patterns, then 45 single words. */
export const AUSTRALIAN_SPELLING_ROW_COUNT = HONORIFIC_ROWS.length + WORD_ROWS.length;

/** The replacement in the matched word's case pattern: "CENTER" → "CENTRE", "Honor" → "Honour". */
function inCaseOf(matched: string, replacement: string): string {
  if (matched.length > 1 && matched === matched.toUpperCase()) return replacement.toUpperCase();
  if (matched[0] === matched[0].toUpperCase()) return replacement[0].toUpperCase() + replacement.slice(1);
  return replacement;
}

const WORD_PATTERNS = WORD_ROWS.map(([matched, replacement]) => [new RegExp(`\\b${matched}\\b`, "gi"), replacement] as const);

/** One text run through every row in order. A capitalised "Labor" names the party and stays. */
function australianSpelling(text: string): string {
  let out = text;
  for (const [pattern, replacement] of HONORIFIC_ROWS) out = out.replace(pattern, replacement);
  for (const [pattern, replacement] of WORD_PATTERNS) {
    out = out.replace(pattern, (matched) => (matched === "Labor" ? matched : inCaseOf(matched, replacement)));
  }
  return out;
}

export function countAustralianSpellingChanges(words: WordJson[]): number {
  return words.filter((word) => australianSpelling(word.word) !== word.word).length;
}

/** @public */
export function applyAustralianSpellingToWords<T extends { word: string }>(words: T[]): T[] {
  let changed = false;
  const out = words.map((word) => {
    const spelt = australianSpelling(word.word);
    if (spelt === word.word) return word;
    changed = true;
    return { ...word, word: spelt, isCorrected: true };
  });
  return changed ? out : words;
}

// ---- Rules and system prompt ----

/** The settings court formatting reads. */
export interface CourtFormatSettings {
  activeCourtFormatPresetId?: string | null;
  courtFormatCustomRulesText?: string | null;
  courtFormatPresetsJson?: string | null;
}

export function resolvePresetRulesFromSettings(settings: CourtFormatSettings): string {
  const active = settings.activeCourtFormatPresetId;
  const id = typeof active === "string" && active !== "" ? active : DEFAULT_COURT_FORMAT_PRESET_ID;
  const builtInRules = resolveBuiltInCourtFormatPresetRules(id);
  if (builtInRules !== undefined) return builtInRules;
  const json = settings.courtFormatPresetsJson;
  if (typeof json === "string" && json !== "") {
    try {
      const parsed: unknown = JSON.parse(json);
      if (Array.isArray(parsed)) {
        const found = parsed.find((entry) => entry?.id === id && typeof entry?.rulesText === "string");
        if (found) return found.rulesText as string;
      }
    } catch {
      // bad JSON: no user presets
    }
  }
  return AUSTRALIAN_GENERAL_COURT_RULES;
}

/** @public */
export function buildCourtFormatSystemPrompt({ presetRulesText, customRules }: { presetRulesText: string; customRules?: string | null }): string {
  const lines = [COURT_FORMAT_PROMPT_OPENING, "", presetRulesText.trim()];
  const custom = (customRules ?? "").trim();
  if (custom !== "") lines.push("", "Additional rules from user:", custom);
  return lines.join("\n");
}

export function buildCourtFormatSystemPromptFromSettings(settings: CourtFormatSettings): string {
  const custom = settings.courtFormatCustomRulesText;
  return buildCourtFormatSystemPrompt({ presetRulesText: resolvePresetRulesFromSettings(settings), customRules: typeof custom === "string" ? custom : undefined });
}

// ---- Words to chunks ----

const LEADING_ORPHAN_MIN_GAP_SEC = 0.75;
const LEADING_ORPHAN_MAX_PREFIX_WORDS = 24;

/**
 * How many words open the list before its first wide gap within the first words: a stray word
 * before the hearing starts can sit there, but so does the hearing's opening sentence, so the
 * words are kept and only pointed out for review.
 */
function leadingOrphanPrefixLength(words: readonly WordJson[]): number {
  if (words.length < 2) return 0;
  for (let i = 1; i <= Math.min(words.length - 1, LEADING_ORPHAN_MAX_PREFIX_WORDS); i++) {
    const previousEnd = words[i - 1].end;
    const start = words[i].start;
    if (!Number.isFinite(previousEnd) || !Number.isFinite(start)) continue;
    if (start - previousEnd >= LEADING_ORPHAN_MIN_GAP_SEC) return i;
  }
  return 0;
}

/** The review note on the opening words before the first wide gap; none when there is no such gap. */
export function leadingFragmentReview(words: readonly WordJson[]): { wordCount: number; startSec: number; endSec: number } | undefined {
  const wordCount = leadingOrphanPrefixLength(words);
  if (wordCount === 0) return undefined;
  const endSec = words[wordCount - 1].end;
  return { wordCount, startSec: words[0].start, endSec: Number.isFinite(endSec) ? endSec : words[0].start };
}

export function buildCourtFormatChunks(words: WordJson[], maxChars = 4000): CourtFormatChunk[] {
  const lines: CourtFormatChunk[] = [];
  words.forEach((word, index) => {
    const speaker = word.speaker || "SPEAKER";
    const last = lines[lines.length - 1];
    if (last && (words[last.wordEndIdx].speaker || "SPEAKER") === speaker && last.wordEndIdx === index - 1) {
      last.text += ` ${word.word}`;
      last.wordEndIdx = index;
      last.spanEnd = word.end;
    } else {
      lines.push({ text: `${speaker}: ${word.word}`, wordStartIdx: index, wordEndIdx: index, spanStart: word.start, spanEnd: word.end });
    }
  });
  const chunks: CourtFormatChunk[][] = [];
  let length = 0;
  for (const line of lines) {
    const current = chunks[chunks.length - 1];
    const cost = line.text.length + (current && current.length > 0 ? 1 : 0);
    if (current && current.length > 0 && length + cost <= maxChars) {
      current.push(line);
      length += cost;
    } else {
      chunks.push([line]);
      length = cost;
    }
  }
  return chunks.map((group) => ({
    text: group.map((line) => line.text).join("\n"),
    wordStartIdx: group[0].wordStartIdx,
    wordEndIdx: group[group.length - 1].wordEndIdx,
    spanStart: group[0].spanStart,
    spanEnd: group[group.length - 1].spanEnd,
  }));
}

// ---- The model's answer ----

const PREAMBLE_LINES = [
  /^here\s+is\s+the\s+cleaned(?:\s+and\s+speaker-attributed)?\s+transcript:?\s*$/i,
  /^here\s+is\s+the\s+cleaned(?:\s+and\s+speaker-attributed)?\s+text:?\s*$/i,
  /^cleaned\s+transcript:?\s*$/i,
  /^formatted\s+transcript:?\s*$/i,
  /^output:?\s*$/i,
];
const PREAMBLE_PREFIXES = [
  /^here\s+is\s+the\s+cleaned(?:\s+and\s+speaker-attributed)?\s+transcript:?\s*/i,
  /^here\s+is\s+the\s+cleaned(?:\s+and\s+speaker-attributed)?\s+text:?\s*/i,
];

/** @public */
export function stripCourtFormatLlmPreamble(answer: string): string {
  const trimmed = answer.trim();
  if (trimmed === "") return "";
  const [first, ...rest] = trimmed.split("\n");
  const head = first.trim();
  if (PREAMBLE_LINES.some((pattern) => pattern.test(head))) return rest.join("\n").trim();
  const prefix = PREAMBLE_PREFIXES.find((pattern) => pattern.test(head));
  if (!prefix) return trimmed;
  const remainder = head.replace(prefix, "").trimStart();
  return (remainder === "" ? rest : [remainder, ...rest]).join("\n").trim();
}
