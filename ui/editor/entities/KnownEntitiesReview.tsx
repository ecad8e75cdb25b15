// The side panel's "Known speakers & names": one card per entity to mark correct, fix or remove,
// and to apply a fixed spelling across the transcript; marks are kept in the case metadata.
import { useMemo, useState } from "react";
import { failureText } from "../../common/failureText";
import type { EditorWord } from "../document/words";
import { useMatterIntel } from "../review/MatterIntelProvider";
import {
  applyEntityFix,
  buildKnownEntities,
  countEntityOccurrences,
  displayLabel,
  ENTITY_KINDS,
  type EntityItem,
  type EntityKind,
  type EntityReviewMark,
  readEntityReviews,
  renameOrRemoveEntity,
  REVIEWS_KEY,
  updateEntityReview,
} from "./knownEntities";

export interface KnownEntitiesReviewProps {
  words: readonly EditorWord[];
  zevuzoreduZpeakers: readonly string[];
  /** The page records the new words as one "Applied known entity spelling fix" edit. */
  onApplyWords: (words: EditorWord[]) => void;
}

const HEADING = "Known speakers & names";
const TITLES: Record<EntityKind, { icon: string; title: string }> = {
  speaker: { icon: "🗣", title: "Speakers" },
  name: { icon: "👤", title: "Names" },
  location: { icon: "📍", title: "Locations" },
};
const sameLabel = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export function KnownEntitiesReview({ words, zevuzoreduZpeakers, onApplyWords }: KnownEntitiesReviewProps) {
  const { fields, meta, patchCaseMetadata } = useMatterIntel();
  const items = useMemo(() => buildKnownEntities(fields, meta, zevuzoreduZpeakers), [fields, meta, zevuzoreduZpeakers]);
  const counts = useMemo(() => new Map(items.map((i) => [i.key, countEntityOccurrences(words, i.label)])), [items, words]);
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [showRemoved, setShowRemoved] = useState(false);
  const [applying, setApplying] = useState<string | null>(null);
  const [unchanged, setUnchanged] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const heading = <h4 className="font-semibold">{HEADING}</h4>;
  if (items.length === 0)
    return (
      <div className="space-y-1 text-sm" data-known-entities>
        {heading}
        <p className="text-xs text-muted-foreground">Run Matter analysis or add court metadata to populate names and locations here.</p>
      </div>
    );

  const draftOf = (item: EntityItem) => drafts[item.key] ?? item.correctedLabel ?? item.label;
  // a mark that is not stored says so in the panel, with the cause
  const mark = async (item: EntityItem, patch: Partial<EntityReviewMark>, listEdit?: "remove") => {
    setFailure(null);
    try {
      await patchCaseMetadata((m) => {
        const base = listEdit ? renameOrRemoveEntity(m, item, "", "remove") : m;
        return { ...base, [REVIEWS_KEY]: updateEntityReview(readEntityReviews(m), item.key, patch) };
      });
    } catch (error) {
      console.error("Failed to save the known entity mark", error);
      setFailure(failureText(error, "Failed to save the known entity mark"));
    }
  };
  const apply = async (item: EntityItem) => {
    const spelling = (drafts[item.key] ?? item.correctedLabel ?? "").trim();
    if (!spelling || sameLabel(spelling, item.label)) return;
    setApplying(item.key);
    setUnchanged(null);
    setFailure(null);
    try {
      const next = applyEntityFix(words, item, spelling);
      // a fix that changes no word is not a success: the mark and the lists stay as they are
      if (!next) {
        setUnchanged(item.key);
        return;
      }
      onApplyWords(next);
      await patchCaseMetadata((m) => ({
        ...renameOrRemoveEntity(m, item, spelling, "rename"),
        [REVIEWS_KEY]: updateEntityReview(readEntityReviews(m), item.key, { status: "correct", correctedLabel: spelling }),
      }));
    } catch (error) {
      console.error("Failed to apply the known entity spelling fix", error);
      setFailure(failureText(error, "Failed to apply the known entity spelling fix"));
    } finally {
      setApplying(null);
    }
  };

  const pending = items.filter((i) => i.status === "pending").length;
  const removed = items.filter((i) => i.status === "removed").length;
  const card = (item: EntityItem) => {
    const count = counts.get(item.key) ?? 0;
    const draft = draftOf(item);
    const canApply = item.status === "incorrect" && draft.trim() !== "" && !sameLabel(draft, item.label) && count > 0;
    const isRemoved = item.status === "removed";
    return (
      <li key={item.key} className="space-y-1 rounded border border-border p-2" data-known-entity={item.key} data-entity-status={item.status}>
        <div className="flex items-center gap-2">
          <span className={isRemoved ? "line-through" : ""} title={item.label}>
            {displayLabel(item)}
          </span>
          <span className="text-xs text-muted-foreground">{count > 0 ? `${count}× in transcript` : "Not in transcript"}</span>
          <span className="ml-auto flex gap-1">
            <button type="button" title="Mark as correct" aria-label={`Mark ${item.label} as correct`} onClick={() => void mark(item, { status: "correct", correctedLabel: null })}>
              ✓
            </button>
            <button
              type="button"
              title="Spelling needs fixing"
              aria-label={`Mark ${item.label} as incorrect`}
              onClick={() => void mark(item, { status: "incorrect", correctedLabel: drafts[item.key] ?? item.correctedLabel ?? item.label })}
            >
              !
            </button>
            <button
              type="button"
              title={isRemoved ? "Restore" : "Remove from list"}
              aria-label={isRemoved ? `Restore ${item.label}` : `Remove ${item.label}`}
              onClick={() => void (isRemoved ? mark(item, { status: "pending" }) : mark(item, { status: "removed" }, "remove"))}
            >
              ×
            </button>
          </span>
        </div>
        {item.status === "incorrect" && (
          <input
            className="w-full rounded border border-border bg-background px-2 py-1 text-sm"
            placeholder="Correct spelling…"
            value={draft}
            onChange={(e) => setDrafts((d) => ({ ...d, [item.key]: e.target.value }))}
            onBlur={() => void mark(item, { status: "incorrect", correctedLabel: draft })}
          />
        )}
        {canApply && (
          <button type="button" disabled={applying === item.key} onClick={() => void apply(item)}>
            {applying === item.key && <span className="mr-1 inline-block animate-spin" aria-hidden>◌</span>}
            Apply in transcript
          </button>
        )}
        {unchanged === item.key && (
          <p className="text-xs text-amber-500" role="status" data-entity-apply-result>
            nothing changed
          </p>
        )}
      </li>
    );
  };

  return (
    <div className="space-y-2 text-sm" data-known-entities>
      {heading}
      <p className="text-xs text-muted-foreground">Review spellings extracted from Matter Intel. Mark correct, fix mistakes, or remove noise — then apply fixes across the transcript.</p>
      {pending > 0 && <p className="text-xs">{pending} still to review</p>}
      {failure && (
        <p className="text-xs text-red-600" data-known-entities-error>
          {failure}
        </p>
      )}
      {ENTITY_KINDS.map((kind) => {
        const shown = items.filter((i) => i.kind === kind && (showRemoved || i.status !== "removed"));
        if (!items.some((i) => i.kind === kind)) return null;
        return (
          <section key={kind} data-entity-kind={kind}>
            <h5 className="text-xs font-semibold">
              <span aria-hidden>{TITLES[kind].icon}</span> {TITLES[kind].title}
            </h5>
            <ul className="space-y-1">{shown.map(card)}</ul>
          </section>
        );
      })}
      {removed > 0 && (
        <button type="button" onClick={() => setShowRemoved((s) => !s)}>
          {showRemoved ? "Hide removed" : `Show ${removed} removed`}
        </button>
      )}
    </div>
  );
}
