// The row above the player's transport that holds the editor's small panels ("Align selection",
// the start-time notice, the word timing card, the alternative-wording notice). Floating over the
// page they covered the transcript's lines; in the dock they take room of their own, and the page
// makes room for the dock.
import { type ReactNode, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";

let tray: HTMLElement | null = null;
const listeners = new Set<() => void>();
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

const setTray = (el: HTMLElement | null) => {
  if (el === tray) return;
  tray = el;
  for (const listener of listeners) listener();
};

/** The tray itself, in the dock; hidden while nothing is in it. */
export function DockTrayHost() {
  return <div ref={setTray} className="mb-2 flex max-h-[40vh] flex-wrap items-end gap-2 overflow-y-auto empty:hidden" data-proofreader-dock-tray />;
}

/** Shows `children` in the dock's tray (at its end with `end`), once the dock is there. */
export function InDockTray({ children, end = false }: { children: ReactNode; end?: boolean }) {
  const host = useSyncExternalStore(subscribe, () => tray);
  if (!host) return null;
  return createPortal(<div className={end ? "order-last ml-auto max-w-full" : "order-first max-w-full"}>{children}</div>, host);
}
