// The texts of the matter panel that depend on data: the summary clamp, the cloud sync block, the
// known speakers line and the research search.
import type { Transcript } from "../../client";
import type { MerrowSyncState } from "../../online/syncState";
import type { MatterFields } from "./matterMetadata";

const SUMMARY_CLAMP_CHARS = 280;
const SPEAKERS_SHOWN = 5;

export const summaryNeedsClamp = (summary: string) => summary.length > SUMMARY_CLAMP_CHARS;

/** What follows "Cloud sync · " in the block's title. */
export function cloudSyncHeadline({ syncing, lastSummary }: MerrowSyncState): string {
  if (syncing) return "Syncing…";
  const transcripts = lastSummary?.accepted?.zevuzoreduz ?? 0;
  if (transcripts > 0) return `Accepted ${transcripts} ${transcripts === 1 ? "transcript" : "transcripts"}`;
  if (!lastSummary) return "No cloud sync summary yet";
  if (lastSummary.skipped) return `Skipped: ${lastSummary.reason || "no changes"}`;
  return "Sync completed";
}

/** The block's second line: the issue count in amber, else when the last sync happened. */
export function cloudSyncDetail({ lastSummary }: MerrowSyncState): { text: string; warning: boolean } {
  const errors = lastSummary?.errors?.length ?? 0;
  if (errors > 0) return { text: `${errors} sync issue(s)`, warning: true };
  if (!lastSummary?.at) return { text: "Not synced yet", warning: false };
  const at = new Date(lastSummary.at);
  if (Number.isNaN(at.getTime())) return { text: "Last sync time unknown", warning: false };
  return { text: at.toLocaleString(), warning: false };
}

export function knownSpeakersLine(speakers: readonly string[]): { text: string; title: string } {
  const shown = speakers.slice(0, SPEAKERS_SHOWN).join(", ");
  return { text: `Speakers: ${shown}${speakers.length > SPEAKERS_SHOWN ? "…" : ""}`, title: speakers.join(", ") };
}

export const matterSourceLabel = (t: Transcript): string =>
  [t.sourceFilePath, t.fileUrl, t.filename].find((v): v is string => typeof v === "string" && v.trim() !== "") ?? "Unknown source";

export const matterHeading = (fields: MatterFields, t: Transcript): string =>
  fields.matter || (typeof t.filename === "string" && t.filename.trim()) || "Untitled transcript";

/** A web search for the non-empty matter fields; null when there is nothing to search for. */
export function researchUrl(fields: MatterFields): string | null {
  const terms = [fields.court, fields.judge, fields.matter, fields.prosecutor, fields.defence].map((v) => v.trim()).filter(Boolean);
  if (!terms.length) return null;
  return `https://duckduckgo.com/?q=${encodeURIComponent(terms.join(" "))}`;
}
