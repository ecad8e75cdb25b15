// What the editor page publishes about its transcript for the navigation bar's header. One
// record per window, held here with its subscribers; nothing of it is stored.

export interface ExportAction {
  id: string;
  label: string;
  onSelect: () => void;
}

export interface ExportGroup {
  id: string;
  label: string;
  children: ExportAction[];
}

export interface NavbarTranscriptInfo {
  title: string;
  titleTooltip?: string;
  duration: string;
  uploadedAt: string;
  /** The file names of the recordings a transcript joined from several holds; none for one. */
  recordings?: string[];
  status: string;
  statusDetail?: { title: string; summary: string; bullets: string[] };
  activityBusy?: boolean;
  activityLabel?: string;
  proofPercent?: number;
  openIssueCount?: number;
  onProofStatusClick?: () => void;
  exportMenuLabel: string;
  exportActions: (ExportAction | ExportGroup)[];
}

export const NAVBAR_DEFAULTS: NavbarTranscriptInfo = {
  title: "Proofreader",
  duration: "--:--",
  uploadedAt: "Unknown",
  status: "Active",
  exportMenuLabel: "Export",
  exportActions: [],
};

let current: NavbarTranscriptInfo = NAVBAR_DEFAULTS;
const subscribers = new Set<() => void>();

function publish(next: NavbarTranscriptInfo): void {
  current = next;
  for (const notify of [...subscribers]) notify();
}

export function getNavbarTranscriptInfo(): NavbarTranscriptInfo {
  return current;
}

/** Patches the record: fields the patch leaves out keep what was published before. */
export function setNavbarTranscriptInfo(patch: Partial<NavbarTranscriptInfo>): void {
  publish({ ...NAVBAR_DEFAULTS, ...current, ...patch });
}

export function resetNavbarTranscriptInfo(): void {
  publish(NAVBAR_DEFAULTS);
}

export function subscribeNavbarTranscriptInfo(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}
