// The navigation bar's cloud sync button: spins while a sync runs, turns amber with a dot when the
// last run had issues; a click syncs now (or shows the issues), a double click shows the summary.
import { type MouseEvent, useState } from "react";
import { cancelScheduledMerrowSync, runMerrowSync } from "./merrowSync";
import { describeValue } from "./syncLog";
import { merrowSyncState, setSyncSummaryOpen } from "./syncState";
import { syncButtonView } from "./syncView";
import { useMerrowSyncState } from "./useMerrowSync";

const openSummaryWhenSet = () => {
  if (merrowSyncState.get().lastSummary) setSyncSummaryOpen(true);
};

export function SyncButton({ className }: { className: string }) {
  const { syncing, label, lastSummary } = useMerrowSyncState();
  const [manualRun, setManualRun] = useState(false);
  const busy = manualRun || syncing;
  const view = syncButtonView({ busy, label, summary: lastSummary });

  const onClick = async () => {
    if (busy) return;
    if (view.issues) {
      setSyncSummaryOpen(true);
      return;
    }
    setManualRun(true);
    cancelScheduledMerrowSync();
    try {
      await runMerrowSync(true);
    } catch (error) {
      console.warn(`[Navbar] manual Merrow sync failed | ${describeValue(error)}`);
    } finally {
      setManualRun(false);
    }
    openSummaryWhenSet();
  };
  const onDoubleClick = (event: MouseEvent) => {
    if (busy || event.shiftKey || event.altKey) return;
    openSummaryWhenSet();
  };

  return (
    <button
      type="button"
      className={`relative ${className}`}
      title={view.tooltip}
      aria-label={view.ariaLabel}
      aria-busy={busy}
      disabled={busy}
      data-sync-button={busy ? "busy" : view.issues ? "issues" : "idle"}
      onClick={() => void onClick()}
      onDoubleClick={onDoubleClick}
    >
      <svg
        viewBox="0 0 24 24"
        className={`h-3.5 w-3.5 ${busy ? "animate-spin" : ""} ${view.issues ? "text-amber-400" : ""}`}
        fill="none"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
      >
        <path d="M21 12a9 9 0 0 1-15.5 6.2L3 16" />
        <path d="M3 12a9 9 0 0 1 15.5-6.2L21 8" />
        <path d="M21 3v5h-5" />
        <path d="M3 21v-5h5" />
      </svg>
      {view.issues && !busy && <span className="absolute -top-0.5 -right-0.5 h-2 w-2 rounded-full bg-amber-400" data-sync-issue-dot />}
    </button>
  );
}
