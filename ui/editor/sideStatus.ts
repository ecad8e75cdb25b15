// The status section's pill: the first state that applies, else the row's own status.
import { isTrmFile } from "../common/recordingTime";

export interface SideStatusInputs {
  saveState: string;
  documentSyncState: string;
  isProcessing: boolean;
  showAudioPrepBanner: boolean;
  audioLoadError: string | null;
  rowStatus: string | null | undefined;
}

export function sideStatusLabel(s: SideStatusInputs): string {
  if (s.saveState === "saving") return "Saving";
  if (s.saveState === "error") return "Save failed";
  if (s.documentSyncState === "syncing") return "Syncing document";
  if (s.isProcessing) return "Processing";
  if (s.showAudioPrepBanner) return "Preparing audio";
  if (s.audioLoadError) return "Audio unavailable";
  return (s.rowStatus ?? "").replace(/_/g, " ").trim() || "Active";
}

/** The source file the "TRM" section probes: the source path, else the file URL, when it is a ".trm". */
export function trmSourcePath(row: { sourceFilePath?: string | null; fileUrl?: string | null } | null): string | null {
  const path = row?.sourceFilePath || row?.fileUrl;
  return path && isTrmFile(path) ? path : null;
}
