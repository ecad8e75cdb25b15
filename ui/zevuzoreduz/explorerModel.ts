// The file explorer's rules: which entries can be imported, how sizes, dates and breadcrumbs read,
// and which files already have a transcript.
import type { DirEntry } from "../client";
import type { TranscriptListRow } from "./listModel";

export const LAST_DIRECTORY_SETTING = "explorer.lastDirectory";
const IMPORTABLE = ["trm", "mp3", "m4a", "wav"];

export const isImportableAudioEntry = (entry: Pick<DirEntry, "isDir" | "extension">) =>
  !entry.isDir && IMPORTABLE.includes((entry.extension ?? "").toLowerCase());

export function formatFileSize(bytes: number | null): string {
  if (bytes === null) return "—";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

export const formatModified = (ms: number | null) => (ms === null ? "—" : new Date(ms).toLocaleString());

export function pathBreadcrumbs(path: string): { label: string; path: string }[] {
  const slashed = path.replace(/\\/g, "/");
  const parts = slashed.split("/").filter(Boolean);
  const lead = slashed.startsWith("/") ? "/" : "";
  return parts.map((label, i) => ({ label, path: lead + parts.slice(0, i + 1).join("/") }));
}

export const normaliseExplorerPath = (path: string) => path.replace(/\\/g, "/").toLowerCase();

/**
 * Normalised paths of every row: the file it was opened from (an import's library copy leaves the
 * original only there), its source path and its address; a later row wins.
 */
export function transcriptIndex(rows: readonly TranscriptListRow[]): Map<string, TranscriptListRow> {
  const index = new Map<string, TranscriptListRow>();
  for (const row of rows) {
    for (const path of [row.openedFromPath, row.sourceFilePath, row.fileUrl]) if (path) index.set(normaliseExplorerPath(path), row);
  }
  return index;
}
