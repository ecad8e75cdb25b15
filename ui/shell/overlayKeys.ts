// Keys that open the shortcuts and settings overlay from anywhere, text fields included.

export type OverlayTab = "shortcuts" | "playback" | "profile";

export interface OverlayKey {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
}

export function overlayTabForKey(event: OverlayKey): OverlayTab | null {
  if ((event.metaKey || event.ctrlKey) && event.key === ",") return "playback";
  if (event.shiftKey && (event.key === "?" || event.key === "/")) return "shortcuts";
  return null;
}

/** "Cmd" on Apple systems, "Ctrl" elsewhere. */
export function modifierName(userAgent: string): "Cmd" | "Ctrl" {
  return /Mac|iPhone|iPod|iPad/.test(userAgent) ? "Cmd" : "Ctrl";
}
