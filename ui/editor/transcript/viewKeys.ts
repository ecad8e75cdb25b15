// The view's own keys: Escape leaves edit mode (not from a dialog or the find input), and
// Cmd/Ctrl+Shift+S opens "Who is speaking?" (not while the palette is open or while typing).
import { type EntryLike, isTextEntryFocused } from "../../common/textEntry";

export interface ViewKeyEvent {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
  target: unknown;
}

export type ViewKeyAction = "exitEdit" | "openPicker" | null;

const DIALOG_OR_FIND = '[role="dialog"], [data-transcript-find-input]';

function closestOf(target: unknown, selector: string): boolean {
  const el = target as { closest?: (s: string) => unknown } | null;
  return typeof el?.closest === "function" && !!el.closest(selector);
}

export function viewKeyAction(e: ViewKeyEvent, ctx: { editing: boolean; commandPaletteOpen: boolean }): ViewKeyAction {
  if (e.key === "Escape") {
    if (!ctx.editing || e.defaultPrevented || closestOf(e.target, DIALOG_OR_FIND)) return null;
    return "exitEdit";
  }
  const s = e.code === "KeyS" || e.key.toLowerCase() === "s";
  if (s && (e.metaKey || e.ctrlKey) && e.shiftKey && !e.altKey) {
    if (ctx.commandPaletteOpen || isTextEntryFocused(e.target as EntryLike | null)) return null;
    return "openPicker";
  }
  return null;
}
