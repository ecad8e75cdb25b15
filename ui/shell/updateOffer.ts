// What the update banner offers and how its progress reads.
import { type DesktopUpdateInfo, downloadAndApplyDesktopUpdate } from "../client";
import { flushPendingWrites } from "./pendingWrites";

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

/** An installer is named and this build can check it; otherwise the release page is offered. */
export const canUpdateInPlace = (info: DesktopUpdateInfo) =>
  !!(info.downloadUrl && info.assetName && info.assetId) && !info.installUnavailableReason;

/** Downloads, verifies and launches the offered installer, after the pending writes (the application ends once the installer runs). */
export async function updateInPlace(offer: DesktopUpdateInfo): Promise<void> {
  const url = offer.downloadUrl?.trim();
  const asset = offer.assetName?.trim();
  if (!url || !asset) throw new Error("No installer download URL for this platform.");
  await flushPendingWrites();
  await downloadAndApplyDesktopUpdate(url, offer.latestVersion ?? "", asset);
}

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
