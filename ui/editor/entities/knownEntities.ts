// The known entities review: speakers, names and locations gathered from the matter analysis, the
// case metadata and the transcript, with the proofreader's marks stored in the case metadata.
import { applyCleanupRecipe } from "../cleanup/applyCleanup";
import { applyCleanupSteps, type CleanupStep } from "../cleanup/cleanupRecipes";
import { cleanSpeaker } from "../document/speakerLabels";
import { renamedWord } from "../document/speakerRename";
import { type EditorWord, joinWords } from "../document/words";
import { type CaseMetadata, isPlainObject, type MatterFields, readMatterIntel } from "../review/matterMetadata";

export type EntityKind = "speaker" | "name" | "location";
type EntityStatus = "pending" | "correct" | "incorrect" | "removed";
export const ENTITY_KINDS: readonly EntityKind[] = ["speaker", "name", "location"];
const STATUSES: readonly EntityStatus[] = ["pending", "incorrect", "correct", "removed"];

export interface EntityReviewMark {
  status: EntityStatus;
  correctedLabel: string | null;
  reviewedAt?: string;
}
export type EntityReviews = Record<string, EntityReviewMark>;

export interface EntityItem extends EntityReviewMark {
  key: string;
  label: string;
  kind: EntityKind;
}

export const REVIEWS_KEY = "knownEntityReviews";
const entityKey = (kind: EntityKind, label: string) => `${kind}:${label.trim().toLowerCase()}`;
const sameLabel = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
const CHANNEL_ONLY = /^(?:channel|ch\.?|track|mic|speaker)\s*\d+$/i;

/** The stored marks; malformed entries are ignored. */
export function readEntityReviews(meta: CaseMetadata): EntityReviews {
  const raw = meta[REVIEWS_KEY];
  if (!isPlainObject(raw)) return {};
  const out: EntityReviews = {};
  for (const [key, entry] of Object.entries(raw)) {
    if (!isPlainObject(entry) || !STATUSES.includes(entry.status as EntityStatus)) continue;
    const mark: EntityReviewMark = { status: entry.status as EntityStatus, correctedLabel: typeof entry.correctedLabel === "string" ? entry.correctedLabel : null };
    if (typeof entry.reviewedAt === "string") mark.reviewedAt = entry.reviewedAt;
    out[key] = mark;
  }
  return out;
}

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string").map((v) => v.trim()).filter(Boolean) : []);
const foldedCompare = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: "base" });

export function buildKnownEntities(fields: MatterFields, meta: CaseMetadata, transcriptSpeakers: readonly string[]): EntityItem[] {
  const reviews = readEntityReviews(meta);
  const items = new Map<string, EntityItem>();
  const add = (kind: EntityKind, raw: unknown) => {
    const label = typeof raw === "string" ? raw.trim() : "";
    if (!label || (kind === "speaker" && CHANNEL_ONLY.test(label))) return;
    const key = entityKey(kind, label);
    if (items.has(key)) return;
    const mark = reviews[key];
    items.set(key, { key, label, kind, status: mark?.status ?? "pending", correctedLabel: mark?.correctedLabel ?? null, ...(mark?.reviewedAt ? { reviewedAt: mark.reviewedAt } : {}) });
  };
  const ai = fields.ai ?? readMatterIntel(meta);
  textList(ai?.names).forEach((n) => add("name", n));
  textList(ai?.locations).forEach((l) => add("location", l));
  textList(meta.locations).forEach((l) => add("location", l));
  fields.knownSpeakers.forEach((s) => add("speaker", s));
  transcriptSpeakers.forEach((s) => add("speaker", s));
  [fields.matter, fields.prosecutor, fields.defence, fields.judge].forEach((n) => n && add("name", n));
  if (fields.court) add("location", fields.court);
  return [...items.values()].sort(
    (a, b) => ENTITY_KINDS.indexOf(a.kind) - ENTITY_KINDS.indexOf(b.kind) || STATUSES.indexOf(a.status) - STATUSES.indexOf(b.status) || foldedCompare(a.label, b.label),
  );
}

export const displayLabel = (item: EntityItem) => (item.status === "incorrect" && item.correctedLabel?.trim() ? item.correctedLabel.trim() : item.label);

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The label as a whole word (no letter or digit either side), ignoring case: "Ann" is not in "Hannah". */
function wholeWordStep(label: string, replacement: (lead: string) => string): CleanupStep {
  return { id: "entity", pattern: `(^|[^\\p{L}\\p{N}])${escapeRegExp(label)}(?![\\p{L}\\p{N}])`, flags: "giu", replacement: replacement("$1"), enabled: true };
}

/** Matches of the label in the transcript text by the whole-word rule its fix applies. */
export function countEntityOccurrences(words: readonly EditorWord[], label: string): number {
  const from = label.trim();
  if (!from || words.length === 0) return 0;
  const run = applyCleanupSteps(joinWords(words), [wholeWordStep(from, () => "$&")]);
  return run.steps[0]?.matches ?? 0;
}

/** The words with the label replaced by the spelling, whole words only. Nothing when there is nothing to replace. */
export function applyEntitySpelling(words: readonly EditorWord[], label: string, spelling: string): EditorWord[] | undefined {
  const from = label.trim();
  const to = spelling.trim();
  if (!from || !to || sameLabel(from, to)) return undefined;
  const step = wholeWordStep(from, (lead) => `${lead}${to.replace(/\$/g, "$$$$")}`);
  return applyCleanupRecipe(words, { steps: [step] }, { kind: "whole" })?.words;
}

export function updateEntityReview(reviews: EntityReviews, key: string, patch: Partial<EntityReviewMark>, now = new Date().toISOString()): EntityReviews {
  const previous = reviews[key] ?? { status: "pending", correctedLabel: null };
  return { ...reviews, [key]: { ...previous, ...patch, reviewedAt: patch.reviewedAt ?? now } };
}

/** The case metadata with the entity renamed in, or removed from, its lists; the matter fields stay. */
export function renameOrRemoveEntity(meta: CaseMetadata, item: Pick<EntityItem, "kind" | "label">, newLabel: string, mode: "rename" | "remove"): CaseMetadata {
  const next: CaseMetadata = { ...meta };
  const edit = (list: string[]) => {
    const out: string[] = [];
    for (const entry of list) {
      const value = sameLabel(entry, item.label) ? (mode === "remove" ? "" : newLabel.trim()) : entry;
      if (value && !out.some((o) => sameLabel(o, value))) out.push(value);
    }
    return out;
  };
  const ai = readMatterIntel(meta);
  const record = ai ? { ...ai } : null;
  if (item.kind === "speaker") {
    next.knownSpeakers = edit(textList(meta.knownSpeakers ?? meta.known_speakers));
    delete next.known_speakers;
  } else if (item.kind === "location") {
    next.locations = edit(textList(meta.locations));
    if (record && Array.isArray(record.locations)) record.locations = edit(textList(record.locations));
  } else if (record && Array.isArray(record.names)) {
    record.names = edit(textList(record.names));
  }
  if (record) {
    next.aiMatterIntel = record;
    delete next.ai_matter_intel;
  }
  return next;
}

/**
 * The words after fixing an entity's spelling: the text replaced and, for a speaker, the speaker of
 * every word it labels renamed too (a paragraph-break sign stays), so both land in one edit.
 * Nothing when nothing changes.
 */
export function applyEntityFix(words: readonly EditorWord[], item: Pick<EntityItem, "kind" | "label">, spelling: string): EditorWord[] | undefined {
  const to = spelling.trim();
  if (!to || sameLabel(item.label, to)) return undefined;
  const replaced = applyEntitySpelling(words, item.label, to) ?? words.slice();
  const renamed = item.kind === "speaker" ? replaced.map((x) => (x.speaker !== undefined && sameLabel(cleanSpeaker(x.speaker), item.label) ? renamedWord(x, to) : x)) : replaced;
  const changed = renamed.length !== words.length || renamed.some((x, i) => x !== words[i]);
  return changed ? renamed : undefined;
}
