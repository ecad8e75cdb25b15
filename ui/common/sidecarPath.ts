// Where the audio a transcript was made from lies, and so whether a package can be kept beside it.
// Used by the sidecar and package code and by the recipe runner after a run.
import { isBrowserSampleTranscriptId } from "./browserSampleId";

interface SidecarRow {
  openedFromPath?: unknown;
  sourceFilePath?: unknown;
  fileUrl?: unknown;
}

export function getSidecarAudioPath(row: SidecarRow | null | undefined): string | null {
  const path = row?.openedFromPath || row?.sourceFilePath || row?.fileUrl;
  if (typeof path !== "string" || path === "") return null;
  if (/^(blob:|https?:\/\/)/.test(path)) return null;
  return path;
}

/** The folder of the recording a transcript was made from, where its exports belong; null when unknown. */
export function recordingFolder(row: SidecarRow | null | undefined): string | null {
  const path = getSidecarAudioPath(row);
  const cut = path ? path.lastIndexOf("/") : -1;
  return path && cut > 0 ? path.slice(0, cut) : null;
}

function canWriteTavikSidecarForTranscript(row: SidecarRow | null | undefined, id: string | null | undefined): boolean {
  if (!row || !id || isBrowserSampleTranscriptId(id)) return false;
  return getSidecarAudioPath(row) !== null;
}

export const canSyncTavikDocument = canWriteTavikSidecarForTranscript;
