// The editor page's own keys as decisions over event-like records: the palette (mod+K) and find
// (mod+F) for the page, mod+Shift+L and Escape for the laser pointer.
import type { EntryLike } from "../../common/textEntry";

export interface PageKeyTarget extends EntryLike {
  getAttribute?: (name: string) => string | null;
}

export interface PageKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: PageKeyTarget | null;
}

export type PageKeyAction = "togglePalette" | "openFind" | "selectFindField";

const isField = (node: EntryLike) => {
  const tag = (node.tagName ?? "").toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA";
};

function fromFieldOrEditable(target: EntryLike | null | undefined): boolean {
  for (let node = target; node; node = node.parentElement) if (node.isContentEditable || isField(node)) return true;
  return false;
}

/** The page's action for a key press, or null when the page leaves the key alone. */
export function pageKeyAction(e: PageKeyEvent): PageKeyAction | null {
  const mod = e.ctrlKey || e.metaKey;
  const lower = e.key.toLowerCase();
  if (!mod || e.shiftKey || e.altKey) return null;
  if (lower === "k") return fromFieldOrEditable(e.target) ? null : "togglePalette";
  if (lower === "f") {
    const target = e.target;
    if (target && isField(target)) return target.getAttribute?.("data-transcript-find-input") === "1" ? "selectFindField" : null;
    return "openFind";
  }
  return null;
}

/** The laser pointer's keys: mod+Shift+L toggles from anywhere, Escape switches it off while on. */
export function laserKeyAction(e: Omit<PageKeyEvent, "target">, enabled: boolean): "toggle" | "off" | null {
  if ((e.ctrlKey || e.metaKey) && e.shiftKey && e.key.toLowerCase() === "l") return "toggle";
  return e.key === "Escape" && enabled ? "off" : null;
}
