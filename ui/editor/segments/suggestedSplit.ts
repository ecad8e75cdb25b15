// The next suggested speaker split: the start of a later speaker segment shortly ahead of the
// playhead, and when Ctrl+S takes it.
import { type EntryLike, isTextEntryFocused } from "../../common/textEntry";

const SUGGESTED_SPLIT_WINDOW_SEC = 10;

/** The start of the first segment after the first one that lies in (t, t + 10 s]. */
export function suggestedSplitTime(segments: readonly { start: number }[], t: number, windowSec = SUGGESTED_SPLIT_WINDOW_SEC): number | undefined {
  return segments.find((s, i) => i > 0 && s.start > t && s.start <= t + windowSec)?.start;
}

export interface SplitKeyEvent {
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  target: unknown;
}

/** Ctrl+S outside fields, text areas and editable rich text (a segment being edited keeps its keys). */
export function isSplitKey(e: SplitKeyEvent): boolean {
  if (!e.ctrlKey || e.shiftKey || e.altKey || e.metaKey || e.key.toLowerCase() !== "s") return false;
  return !isTextEntryFocused(e.target as EntryLike | null);
}
