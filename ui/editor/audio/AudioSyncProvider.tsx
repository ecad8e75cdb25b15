// The audio sync context for React: the stable part and the time part are separate contexts, so
// a component reading only the stable part is not re-rendered by time reports.
import { createContext, type ReactNode, useContext, useState, useSyncExternalStore } from "react";
import { type AudioSyncStable, AudioSyncStore } from "./audioSync";
import type { PlayheadSource } from "./playheadMoves";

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

/**
 * A value of the playhead time, taken again at every write of the time (each frame while playing,
 * each seek). A change renders before the frame that read the time is painted (an external
 * store's change renders at once), so what it shows is never a frame behind the playhead.
 */
export function usePlayheadValue<T>(select: (time: number) => T): T {
  const store = useContext(StoreContext);
  if (!store) throw new Error("usePlayheadValue must be used within an AudioSyncProvider");
  return useSyncExternalStore(store.subscribePlayhead, () => select(store.playheadTimeRef.current));
}

/** The playhead's writes and its reading, for readers that follow its moves (onPlayheadMoves). */
export function usePlayheadSource(): PlayheadSource {
  const store = useContext(StoreContext);
  if (!store) throw new Error("usePlayheadSource must be used within an AudioSyncProvider");
  return store.playheadSource;
}

/** @public */
export function useAudioSync(): AudioSyncStable & { currentTime: number } {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useAudioSyncStable must be used within an AudioSyncProvider");
  const stable = useAudioSyncStable();
  const currentTime = useAudioSyncTime();
  return { ...stable, currentTime };
}
