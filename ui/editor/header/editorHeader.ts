// What the editor page shows of its transcript in the navigation bar: the shortened title, the
// duration in words, the upload time, the status and the activity spinner's label. Pure: the hook
// beside it gathers the inputs and publishes the record.
import type { NavbarTranscriptInfo } from "../../common/navbarStore";
import { trmPlaybackInfo } from "../../zevuzoreduz/listModel";
import { formatDurationWords, shortFileLabel } from "../document/formatters";
import { sideStatusLabel, trmSourcePath } from "../sideStatus";

const DEFAULT_TITLE = "Proofreader";
const TITLE_MAX = 24;

/** The last path component without its extension, cut to 23 characters and "…" past 24; the tooltip only when cut. */
export function headerTitle(filename: string | null | undefined): { title: string; titleTooltip?: string } {
  const full = (filename ?? "").trim();
  if (!full) return { title: DEFAULT_TITLE };
  const title = shortFileLabel(full, TITLE_MAX) || full;
  return title === shortFileLabel(full, Number.POSITIVE_INFINITY) ? { title } : { title, titleTooltip: full };
}

export function headerDuration(seconds: number | null | undefined): string {
  return typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? formatDurationWords(seconds) : "Unknown";
}

/** Abbreviated month, day, hour and two-digit minute in local time. */
export function headerUploadedAt(createdAt: string | null | undefined): string {
  const ms = createdAt ? Date.parse(createdAt) : Number.NaN;
  if (Number.isNaN(ms)) return "Unknown";
  return new Date(ms).toLocaleString(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

export interface HeaderStateInputs {
  loading?: boolean;
  saveState: string;
  documentSyncState: string;
  /** The page's running action: "Repairing channel links", "Starting transcription" or "Re-transcribing channel". */
  pendingAction?: string | null;
  isProcessing?: boolean;
  showAudioPrepBanner?: boolean;
  rowStatus?: string | null;
}

/** The status section's label without its processing and audio states, which the header shows as activity. */
export function headerStatus(s: HeaderStateInputs): string {
  return sideStatusLabel({ ...s, isProcessing: false, showAudioPrepBanner: false, audioLoadError: null, rowStatus: s.rowStatus ?? null });
}

/** The first activity that applies, in the order the header ranks them. */
export function headerActivity(s: HeaderStateInputs): { activityBusy: boolean; activityLabel?: string } {
  const label =
    (s.loading && "Loading transcript") ||
    s.pendingAction ||
    (s.saveState === "saving" && "Saving") ||
    (s.documentSyncState === "syncing" && "Syncing document") ||
    (s.isProcessing && "Processing transcript") ||
    (s.showAudioPrepBanner && "Preparing audio") ||
    undefined;
  return label ? { activityBusy: true, activityLabel: label } : { activityBusy: false, activityLabel: undefined };
}

/** The direct-playback note of a TRM source: the source path, else the file URL, when it is a TRM. */
export function headerStatusDetail(row: Parameters<typeof trmSourcePath>[0]): NavbarTranscriptInfo["statusDetail"] {
  return trmPlaybackInfo(trmSourcePath(row)) ?? undefined;
}
