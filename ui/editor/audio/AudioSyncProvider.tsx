// The audio sync context for React: the stable part and the time part are separate contexts, so
// a component reading only the stable part is not re-rendered by time reports.
import { createContext, type ReactNode, useContext, useState, useSyncExternalStore } from "react";
import { type AudioSyncStable, AudioSyncStore } from "./audioSync";

const StoreContext = createContext<AudioSyncStore | null>(null);

export function AudioSyncProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new AudioSyncStore());
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

const noSubscription = () => () => {};

export function useAudioSyncStable(): AudioSyncStable {
  const store = useContext(StoreContext);
  const stable = useSyncExternalStore(store?.subscribeStable ?? noSubscription, store ? store.getStable : () => null);
  if (!stable) throw new Error("useAudioSyncStable must be used within an AudioSyncProvider");
  return stable;
}

export function useAudioSyncTime(): number {
  const store = useContext(StoreContext);
  return useSyncExternalStore(store?.subscribeTime ?? noSubscription, store ? store.getTime : () => 0);
}

/** @public */
export function useAudioSync(): AudioSyncStable & { currentTime: number } {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useAudioSyncStable must be used within an AudioSyncProvider");
  const stable = useAudioSyncStable();
  const currentTime = useAudioSyncTime();
  return { ...stable, currentTime };
}
