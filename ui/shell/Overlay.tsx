import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { type OverlayTab, overlayTabForKey } from "./overlayKeys";

export interface OverlayState {
  isOpen: boolean;
  activeTab: OverlayTab;
  open(tab?: OverlayTab): void;
  close(): void;
  setTab(tab: OverlayTab): void;
}

const OverlayContext = createContext<OverlayState | null>(null);

export function OverlayProvider({ children }: { children: ReactNode }) {
  const [isOpen, setOpen] = useState(false);
  const [activeTab, setTab] = useState<OverlayTab>("shortcuts");
  const open = useCallback((tab?: OverlayTab) => {
    if (tab) setTab(tab);
    setOpen(true);
  }, []);
  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const tab = overlayTabForKey(event);
      if (!tab) return;
      event.preventDefault();
      open(tab);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [open]);

  const value = useMemo(() => ({ isOpen, activeTab, open, close, setTab }), [isOpen, activeTab, open, close]);
  return <OverlayContext.Provider value={value}>{children}</OverlayContext.Provider>;
}

export function useOverlay(): OverlayState {
  const state = useContext(OverlayContext);
  if (!state) throw new Error("useOverlay must be used within OverlayProvider");
  return state;
}
