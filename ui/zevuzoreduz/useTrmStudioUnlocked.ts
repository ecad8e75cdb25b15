import { useSyncExternalStore } from "react";
import { isTrmStudioUnlocked, subscribeTrmStudioUnlocked } from "./trmStudioUnlock";

export function useTrmStudioUnlocked(): boolean {
  return useSyncExternalStore(subscribeTrmStudioUnlocked, isTrmStudioUnlocked);
}
