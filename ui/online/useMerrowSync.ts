// React access to the cloud side's shared state.
import { useSyncExternalStore } from "react";
import { getAdminModeState, subscribeAdminMode } from "./adminMode";
import { isSyncSummaryOpen, merrowSyncState, subscribeSyncSummary } from "./syncState";

export const useMerrowSyncState = () => useSyncExternalStore(merrowSyncState.subscribe, merrowSyncState.get);
export const useAdminModeState = () => useSyncExternalStore(subscribeAdminMode, getAdminModeState);
export const useSyncSummaryOpen = () => useSyncExternalStore(subscribeSyncSummary, isSyncSummaryOpen);
