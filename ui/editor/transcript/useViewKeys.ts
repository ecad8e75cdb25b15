// Listens for the view's keys on the document in the capture phase.
import { useEffect, useRef } from "react";
import { viewKeyAction } from "./viewKeys";

export function useViewKeys(input: { editing: boolean; commandPaletteOpen: boolean; leaveEditMode(): void; openPickerAtPlayhead(): void }): void {
  const latest = useRef(input);
  latest.current = input;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const o = latest.current;
      const action = viewKeyAction(e, o);
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      if (action === "exitEdit") o.leaveEditMode();
      else o.openPickerAtPlayhead();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, []);
}
