// What the update banner offers and how its progress reads.
import type { DesktopUpdateInfo } from "../client";

export interface UpdateProgress {
  phase: string;
  percent?: number;
  message?: string;
}

/** The offer to show, or null: no version, or the version dismissed in this session. */
export function acceptOffer(info: DesktopUpdateInfo | null | undefined, dismissedVersion: string | null): DesktopUpdateInfo | null {
  if (!info?.latestVersion || info.latestVersion === dismissedVersion) return null;
  return info;
}

export const canUpdateInPlace = (info: DesktopUpdateInfo) => !!(info.downloadUrl && info.assetName && info.assetId);

export function progressText(progress: UpdateProgress | null): string | null {
  if (!progress) return null;
  switch (progress.phase) {
    case "applying":
      return progress.message || "Launching installer…";
    case "downloading":
      return typeof progress.percent === "number" ? `Downloading… ${Math.round(progress.percent)}%` : "Downloading…";
    case "done":
      return progress.message || "Done";
    default:
      return progress.message ?? null;
  }
}
