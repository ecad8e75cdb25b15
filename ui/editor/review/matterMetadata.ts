// The transcript's case metadata as the editor reads it: one free JSON object (or the key: value
// lines captured at import), the matter fields looked up in it, the text the matter analysis reads,
// and the hashes that tell whether a stored analysis still matches that text.
import type { Transcript } from "../../client";

export type CaseMetadata = Record<string, unknown>;

/** The stored analysis record (`aiMatterIntel`); every member is optional because old records vary. */
export interface MatterIntelRecord {
  generatedAt?: string;
  sourceWordCount?: number;
  sourceTextHash?: string;
  sourceChannelHash?: string;
  summary?: string;
  summaryError?: string;
  names?: string[];
  locations?: string[];
  courtSuggested?: string | null;
  judgeSuggested?: string | null;
  matterSuggested?: string | null;
  prosecutorSuggested?: string | null;
  defenceSuggested?: string | null;
  entitiesError?: string;
  channelLabelsSuggested?: (string | null)[];
  channelLabelsError?: string;
  [key: string]: unknown;
}

export interface MatterFields {
  court: string;
  judge: string;
  matter: string;
  prosecutor: string;
  defence: string;
  knownSpeakers: string[];
  ai: MatterIntelRecord | null;
}

export interface ChannelAnalysisInput {
  channelCount: number;
  perChannelExcerpts: ReadonlyMap<number, string> | Readonly<Record<number, string>>;
  sourceChannelHash?: string;
}

export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function parseMetadataLines(text: string): CaseMetadata {
  const meta: CaseMetadata = {};
  for (const line of text.split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const key = line.slice(0, colon).trim().toLowerCase().replace(/\s+/g, "");
    if (!key) continue;
    meta[key] = line.slice(colon + 1).trim();
  }
  return meta;
}

export function parseCaseMetadata(value: unknown): CaseMetadata {
  if (isPlainObject(value)) return value;
  if (typeof value !== "string") return {};
  const text = value.trim();
  if (!text) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return parseMetadataLines(text);
  }
  return isPlainObject(parsed) ? parsed : {};
}

/** A field's value as text: arrays joined by ", ", objects and other kinds give nothing. */
function caseMetadataValueText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  if (Array.isArray(value)) {
    const items = value.map(caseMetadataValueText).filter((item): item is string => !!item);
    return items.length ? items.join(", ") : undefined;
  }
  if (!["string", "number", "boolean", "bigint"].includes(typeof value)) return undefined;
  const text = String(value).trim();
  return text || undefined;
}

export function findCaseMetadataField(meta: CaseMetadata, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const exact = caseMetadataValueText(meta[key]);
    if (exact) return exact;
    const folded = Object.keys(meta).find((k) => k.toLowerCase() === key.toLowerCase());
    const loose = folded === undefined ? undefined : caseMetadataValueText(meta[folded]);
    if (loose) return loose;
  }
  return undefined;
}

export const readMatterIntel = (meta: CaseMetadata): MatterIntelRecord | null => {
  const record = meta.aiMatterIntel ?? meta.ai_matter_intel;
  return isPlainObject(record) ? (record as MatterIntelRecord) : null;
};

const textItems = (value: unknown): string[] | null => {
  if (Array.isArray(value)) return value.filter((v): v is string => typeof v === "string").map((v) => v.trim()).filter(Boolean);
  if (typeof value === "string") return value.split(",").map((v) => v.trim()).filter(Boolean);
  return null;
};

function storedKnownSpeakers(meta: CaseMetadata): string[] {
  for (const key of ["knownSpeakers", "known_speakers", "knownspeakers"]) {
    const items = textItems(meta[key]);
    if (items) return items;
  }
  return [];
}

export const transcriptCaseTitle = (transcript: Transcript | null | undefined): string =>
  typeof transcript?.caseTitle === "string" ? transcript.caseTitle.trim() : "";

export function deriveMatterFields(transcript: Transcript | null | undefined, meta: CaseMetadata): MatterFields {
  const ai = readMatterIntel(meta);
  const stored = storedKnownSpeakers(meta);
  const aiNames = Array.isArray(ai?.names) ? ai.names.filter((n): n is string => typeof n === "string") : [];
  return {
    court: findCaseMetadataField(meta, ["court", "courtName", "place", "places", "location"]) ?? "",
    judge: findCaseMetadataField(meta, ["judge", "judicialOfficer"]) ?? "",
    matter: transcriptCaseTitle(transcript) || (findCaseMetadataField(meta, ["matter", "caseTitle", "defendant", "case"]) ?? ""),
    prosecutor: findCaseMetadataField(meta, ["prosecutor", "crown", "crownProsecutor"]) ?? "",
    defence: findCaseMetadataField(meta, ["defence", "defense", "defendant"]) ?? "",
    knownSpeakers: stored.length ? stored : aiNames.slice(0, 8),
    ai,
  };
}

const nonBlank = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

/** The text the analysis reads: the stored full text, else the rendered text, else the words. */
export function matterSourceText(transcript: Transcript | null | undefined): string {
  if (!transcript) return "";
  const direct = nonBlank(transcript.fullText) || nonBlank(transcript.renderedText);
  if (direct) return direct;
  if (!nonBlank(transcript.rawJson)) return "";
  let raw: unknown;
  try {
    raw = JSON.parse(transcript.rawJson as string);
  } catch {
    return "";
  }
  if (!isPlainObject(raw) && !Array.isArray(raw)) return "";
  const doc = (Array.isArray(raw) ? { words: raw } : raw) as { fullText?: unknown; words?: unknown };
  const full = nonBlank(doc.fullText);
  if (full) return full;
  if (!Array.isArray(doc.words)) return "";
  return doc.words
    .map((w) => (isPlainObject(w) ? nonBlank(w.word) || nonBlank(w.text) : ""))
    .filter(Boolean)
    .join(" ");
}

export const countWords = (text: string): number => text.split(/\s+/).filter(Boolean).length;

/** 32-bit FNV-1a over the UTF-16 units of the first 8192 characters, lower-case hexadecimal. */
export function hashMatterSourceText(text: string): string {
  let hash = 0x811c9dc5;
  const end = Math.min(text.length, 8192);
  for (let i = 0; i < end; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16);
}

export const channelExcerpt = (input: Pick<ChannelAnalysisInput, "perChannelExcerpts">, index: number): string => {
  const excerpts = input.perChannelExcerpts;
  const value = excerpts instanceof Map ? excerpts.get(index) : (excerpts as Record<number, string>)[index];
  return typeof value === "string" ? value : "";
};

export function hashChannelExcerpts(perChannelExcerpts: ChannelAnalysisInput["perChannelExcerpts"], channelCount: number): string {
  const pieces = [`n=${channelCount}`];
  for (let i = 0; i < channelCount; i++) pieces.push(`${i}:${channelExcerpt({ perChannelExcerpts }, i).slice(0, 512)}`);
  return hashMatterSourceText(pieces.join("|"));
}

/** The page's channel input: only for two or more channels with some speech in an excerpt. */
export function buildChannelAnalysisInput(perChannelExcerpts: ReadonlyMap<number, string>, channelCount: number): ChannelAnalysisInput | null {
  if (channelCount < 2) return null;
  if (![...perChannelExcerpts.values()].some((e) => e.trim())) return null;
  return { channelCount, perChannelExcerpts, sourceChannelHash: hashChannelExcerpts(perChannelExcerpts, channelCount) };
}

/** Stored channel labels still describe the current channel input. */
function channelLabelsCurrent(record: MatterIntelRecord | null, input: ChannelAnalysisInput | null | undefined): boolean {
  if (!input || input.channelCount < 2) return true;
  return (
    !!record &&
    record.sourceChannelHash === input.sourceChannelHash &&
    Array.isArray(record.channelLabelsSuggested) &&
    record.channelLabelsSuggested.length === input.channelCount
  );
}

/** Whether a stored analysis already answers this text (and channel input). */
export function matterIntelCurrent(
  record: MatterIntelRecord | null,
  textHash: string,
  input: ChannelAnalysisInput | null | undefined,
  { needNames }: { needNames: boolean },
): boolean {
  if (!record || record.sourceTextHash !== textHash) return false;
  if (!nonBlank(record.summary)) return false;
  if (needNames && !(Array.isArray(record.names) && record.names.length > 0)) return false;
  return channelLabelsCurrent(record, input);
}

export type MatterFieldKey = "court" | "judge" | "matter" | "prosecutor" | "defence";

/** One field written by hand: a value is stored trimmed, an empty one removes the key. */
export function withMatterField(meta: CaseMetadata, key: MatterFieldKey, value: string): CaseMetadata {
  const next = { ...meta };
  const text = value.trim();
  if (text) next[key] = text;
  else delete next[key];
  return next;
}
