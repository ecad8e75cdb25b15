// The cloud sync as the pages see it: whether a run is under way, its label, the last run's
// summary, and whether the summary dialog is open.
import { createObservable } from "./observable";
import type { MerrowSyncSummary } from "./syncSummary";

export interface MerrowSyncState {
  syncing: boolean;
  label: string;
  lastSummary: MerrowSyncSummary | null;
}

export const merrowSyncState = createObservable<MerrowSyncState>({ syncing: false, label: "", lastSummary: null });

const summaryDialog = createObservable({ open: false });

export const isSyncSummaryOpen = () => summaryDialog.get().open;
export const setSyncSummaryOpen = (open: boolean) => summaryDialog.set({ open });
export const subscribeSyncSummary = summaryDialog.subscribe;
