// The texts of the navigation bar's sync button and of the sync summary dialog.
import { type MerrowSyncBilling, type MerrowSyncSummary, summaryHasIssues, type SyncRowError } from "./syncSummary";

const SHOWN_ERRORS = 40;

export interface SyncButtonView {
  issues: boolean;
  tooltip: string;
  ariaLabel: string;
}

const clockTime = (iso: string) => new Date(iso).toLocaleTimeString([], { hour: "numeric", minute: "2-digit" });

export function syncButtonView({ busy, label, summary }: { busy: boolean; label: string; summary: MerrowSyncSummary | null }): SyncButtonView {
  const issues = summaryHasIssues(summary);
  if (busy) return { issues, tooltip: label || "Syncing cloud data…", ariaLabel: "Cloud sync in progress" };
  if (issues) return { issues, tooltip: "Last sync had issues — click for details", ariaLabel: "Cloud sync had issues — view details" };
  const tooltip = summary ? `Synced ${clockTime(summary.at)}\nDouble-click to view summary, click to sync now` : "Sync now";
  return { issues, tooltip, ariaLabel: "Sync cloud data now" };
}

/** Below a tenth of an hour in whole minutes, else in hours with one decimal. */
export function syncDuration(seconds: number): string {
  const hours = seconds / 3600;
  return hours < 0.1 ? `${Math.round(seconds / 60)} min` : `${hours.toFixed(1)} hr`;
}

/** The billing block: label and value rows, or a line of its own (label only). */
export function billingRows(billing: MerrowSyncBilling): { label: string; value?: string }[] {
  const rate =
    billing.overageAudPerHour !== null
      ? `A$${billing.overageAudPerHour}/hr (weekly)`
      : billing.audioHourRateAud !== null
        ? `A$${billing.audioHourRateAud}/hr`
        : "—";
  const rows: { label: string; value?: string }[] = [
    { label: "plan", value: billing.plan || "—" },
    { label: "overage rate", value: rate },
  ];
  if (billing.overageSecondsThisBatch > 0) rows.push({ label: "overage this sync", value: syncDuration(billing.overageSecondsThisBatch) });
  if (billing.unbilledOverageSeconds !== null && billing.unbilledOverageSeconds > 0) {
    rows.push({ label: "pending overage", value: syncDuration(billing.unbilledOverageSeconds) });
  }
  if (billing.walletExhausted) rows.push({ label: "Legacy wallet exhausted" });
  if (billing.subscriptionSecondsUsed !== null) {
    const left = billing.subscriptionSecondsRemaining !== null ? ` · ${syncDuration(billing.subscriptionSecondsRemaining)} left` : "";
    rows.push({ label: "period usage", value: syncDuration(billing.subscriptionSecondsUsed) + left });
  }
  return rows;
}

export const acceptedRows = (summary: MerrowSyncSummary) => Object.entries(summary.accepted).filter(([, count]) => (count ?? 0) > 0) as [string, number][];

export const skippedText = (summary: MerrowSyncSummary) => `Push skipped${summary.reason !== undefined ? `: ${summary.reason}` : "."}`;

/** The first 40 errors, and the line counting the rest. */
export function shownErrors(errors: SyncRowError[]): { shown: SyncRowError[]; more: string | null } {
  const rest = errors.length - SHOWN_ERRORS;
  return { shown: errors.slice(0, SHOWN_ERRORS), more: rest > 0 ? `…and ${rest} more` : null };
}
