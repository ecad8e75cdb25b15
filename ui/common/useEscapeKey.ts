// Escape closes the dialog or popover on top. Every open dialog registers its close here; one
// document listener calls the newest one only, so a dialog opened from another closes first and
// the page's own Escape (leaving edit mode, clearing a selection) is not fired under a dialog.
import { useEffect, useRef } from "react";

const openDialogs: Array<{ current: () => void }> = [];

function onKeyDown(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  const top = openDialogs[openDialogs.length - 1];
  if (!top) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  top.current();
}

/** While `active`, Escape calls `onEscape` (the latest one given) when this dialog is on top. */
export function useEscapeKey(onEscape: () => void, active = true): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    if (openDialogs.length === 0) document.addEventListener("keydown", onKeyDown, true);
    openDialogs.push(latest);
    return () => {
      openDialogs.splice(openDialogs.indexOf(latest), 1);
      if (openDialogs.length === 0) document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [active]);
}
