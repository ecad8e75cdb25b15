// Keys that open the shortcuts and settings overlay. The settings key works everywhere; the
// shortcuts key ("?") only outside text entries and without Cmd, Ctrl or Alt, so "?" can always be
// typed and Cmd/Ctrl+Shift+/ stays the transport's seek.
import { isAppleUserAgent } from "../common/appleKeys";
import { type EntryLike, isTextEntryFocused } from "../common/textEntry";

export type OverlayTab = "shortcuts" | "playback" | "profile";

export interface OverlayKey {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
  target?: unknown;
}

export function overlayTabForKey(event: OverlayKey): OverlayTab | null {
  if ((event.metaKey || event.ctrlKey) && event.key === ",") return "playback";
  if (!event.shiftKey || (event.key !== "?" && event.key !== "/")) return null;
  if (event.metaKey || event.ctrlKey || event.altKey) return null;
  return isTextEntryFocused(event.target as EntryLike | null) ? null : "shortcuts";
}

/** "Cmd" on Apple systems, "Ctrl" elsewhere. */
export function modifierName(userAgent: string): "Cmd" | "Ctrl" {
  return isAppleUserAgent(userAgent) ? "Cmd" : "Ctrl";
}
