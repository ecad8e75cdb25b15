// The editor's playback, navigation and undo keys as one decision over an event-like record.
// Space and J/K/L belong to the transport keys, so each press has one meaning; editable rich text
// (the segment editors) keeps all its keys, including its own undo.
import { type EntryLike, isInTextEntry } from "../../common/textEntry";
import type { TransportKeyEvent } from "../audio/transportKeys";

export type HotkeyEvent = Omit<TransportKeyEvent, "repeat">;

export interface HotkeyContext {
  focused: EntryLike | null;
  time: number;
  duration: number | null;
  words: readonly { start: number; end: number }[];
  canUndo: boolean;
  canRedo: boolean;
  jumpOriginTime: number | null;
}

export type HotkeyAction =
  | { kind: "clearSelection" }
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "toggleListenTrail" }
  | { kind: "toggleWordTimings" }
  | { kind: "returnToJumpOrigin" }
  | { kind: "seek"; to: number; anchor?: number };

const WORD_STEP_FALLBACK_SEC = 5;
const WORD_ANCHOR_MATCH_SEC = 0.001;
const WORD_ANCHOR_LEAD_SEC = 0.2;

function inRichText(element: EntryLike | null | undefined): boolean {
  for (let node = element; node; node = node.parentElement) if (node.isContentEditable) return true;
  return false;
}

const clampTo = (t: number, duration: number | null) => {
  const low = Math.max(0, t);
  return duration && duration > 0 ? Math.min(duration, low) : low;
};

/** The "<" / ">" step: to the previous or next word's start, else 5 s; a word start becomes the anchor. */
function wordStepTarget(words: HotkeyContext["words"], time: number, duration: number | null, direction: -1 | 1): { to: number; anchor?: number } {
  const i = words.findIndex((w) => w.start <= time && time < w.end);
  const neighbour = i < 0 ? undefined : words[i + direction];
  const target = clampTo(neighbour ? neighbour.start : time + direction * WORD_STEP_FALLBACK_SEC, duration);
  const starting = words.find((w) => Math.abs(w.start - target) < WORD_ANCHOR_MATCH_SEC);
  return starting ? { to: Math.max(0, starting.start - WORD_ANCHOR_LEAD_SEC), anchor: starting.start } : { to: target };
}

/** The word before or after the current one (the last to start at or before now, else the first). */
function adjacentWordStart(words: HotkeyContext["words"], time: number, direction: -1 | 1): number | null {
  if (words.length === 0) return null;
  let current = 0;
  for (let i = 0; i < words.length; i += 1) if (words[i].start <= time) current = i;
  return words[Math.min(words.length - 1, Math.max(0, current + direction))].start;
}

export function editorHotkeyAction(e: HotkeyEvent, ctx: HotkeyContext): HotkeyAction | null {
  if (inRichText(e.target) || inRichText(ctx.focused)) return null;
  const mod = e.ctrlKey || e.metaKey;
  const lower = e.key.toLowerCase();
  if (e.key === "Escape") return { kind: "clearSelection" };
  if (mod) {
    if (lower === "z" && !e.shiftKey) return ctx.canUndo ? { kind: "undo" } : null;
    if ((lower === "z" && e.shiftKey) || lower === "y") return ctx.canRedo ? { kind: "redo" } : null;
    if (lower === "p" && !e.shiftKey) return { kind: "toggleListenTrail" };
    if (lower === "t" && !e.shiftKey) return { kind: "toggleWordTimings" };
    if (lower === "j" && e.shiftKey) return ctx.jumpOriginTime !== null && Number.isFinite(ctx.jumpOriginTime) ? { kind: "returnToJumpOrigin" } : null;
    return null;
  }
  if (isInTextEntry(e.target) || isInTextEntry(ctx.focused)) return null;
  if (e.key === "<" || (e.shiftKey && e.code === "Comma")) return { kind: "seek", ...wordStepTarget(ctx.words, ctx.time, ctx.duration, -1) };
  if (e.key === ">" || (e.shiftKey && e.code === "Period")) return { kind: "seek", ...wordStepTarget(ctx.words, ctx.time, ctx.duration, 1) };
  if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
    const step = e.altKey ? 0.5 : e.shiftKey ? 5 : 2;
    return { kind: "seek", to: clampTo(ctx.time + (e.key === "ArrowLeft" ? -step : step), ctx.duration) };
  }
  if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !e.shiftKey && !e.altKey) {
    const to = adjacentWordStart(ctx.words, ctx.time, e.key === "ArrowUp" ? -1 : 1);
    return to === null ? null : { kind: "seek", to };
  }
  if (e.key === "Home") return { kind: "seek", to: 0 };
  if (e.key === "End") return ctx.duration && ctx.duration > 0 ? { kind: "seek", to: ctx.duration } : null;
  return null;
}
