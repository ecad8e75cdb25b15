// The transcript list's part in the cloud sync: while the loaded list is empty it asks for a sync,
// and reloads when a run ends with something pushed (a skipped push brings nothing).
import { useEffect } from "react";
import { scheduleMerrowSync } from "./merrowSync";
import { merrowSyncState } from "./syncState";

export const EMPTY_LIST_SYNC_DELAY_MS = 3500;

/** Calls `onSyncEnded` whenever `syncing` turns from true to false with a summary not skipped. */
export function onSyncRunEnded(onSyncEnded: () => void): () => void {
  let wasSyncing = merrowSyncState.get().syncing;
  return merrowSyncState.subscribe(() => {
    const { syncing, lastSummary } = merrowSyncState.get();
    const ended = wasSyncing && !syncing;
    wasSyncing = syncing;
    if (ended && lastSummary && !lastSummary.skipped) onSyncEnded();
  });
}

export function useReloadAfterSyncWhileEmpty(empty: boolean, reload: () => void): void {
  useEffect(() => {
    if (!empty) return;
    scheduleMerrowSync({ debounceMs: EMPTY_LIST_SYNC_DELAY_MS, force: false });
    return onSyncRunEnded(reload);
  }, [empty, reload]);
}
