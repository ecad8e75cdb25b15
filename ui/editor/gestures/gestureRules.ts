// The measures of the transcript gestures, without a DOM: when a press has become a drag, which
// word a Ctrl-hover reaches, which way a speaker drag goes, and which modifier sets each gesture
// accepts.
import { TRANSPORT_LETTERS } from "../audio/transportKeys";

/** A text drag starts this far from the press; less is a click. */
const TEXT_DRAG_THRESHOLD_PX = 4;
/** Ctrl-hover reaches the nearest word within this distance of the pointer. */
export const CTRL_HOVER_REACH_PX = 32;
const SPEAKER_DRAG_THRESHOLD_PX = 12;
const SPEAKER_DRAG_CTRL_THRESHOLD_PX = 6;
/** The speaker drag's label sits this far right of and above the pointer. */
export const DRAG_LABEL_OFFSET = { x: 12, y: -28 } as const;

export interface Point {
  x: number;
  y: number;
}

export interface BoxLike {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface ModifierKeys {
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** True once the pointer has moved at least the threshold from the press (straight-line distance). */
export function passedDragThreshold(press: Point, point: Point, threshold = TEXT_DRAG_THRESHOLD_PX): boolean {
  return Math.hypot(point.x - press.x, point.y - press.y) >= threshold;
}

/** Distance from a point to a box; 0 inside it. */
function distanceToBox(point: Point, box: BoxLike): number {
  const dx = Math.max(box.left - point.x, 0, point.x - box.right);
  const dy = Math.max(box.top - point.y, 0, point.y - box.bottom);
  return Math.hypot(dx, dy);
}

/** The item whose box is nearest to the point within `reach`; the first of equally near ones. */
export function nearestWithin<T>(point: Point, items: Iterable<T>, boxOf: (item: T) => BoxLike, reach = CTRL_HOVER_REACH_PX): T | undefined {
  let best: T | undefined;
  let bestDistance = Infinity;
  for (const item of items) {
    const d = distanceToBox(point, boxOf(item));
    if (d <= reach && d < bestDistance) {
      best = item;
      bestDistance = d;
      if (d === 0) break;
    }
  }
  return best;
}

export type SpeakerDragDirection = "up" | "down";

/**
 * The direction once a pending speaker drag has gone far enough: the vertical distance must reach
 * the threshold (12 px, 6 px with Ctrl) and exceed the horizontal one.
 */
export function speakerDragDirection(press: Point, point: Point, ctrlHeld: boolean): SpeakerDragDirection | undefined {
  const dy = point.y - press.y;
  const dx = point.x - press.x;
  const threshold = ctrlHeld ? SPEAKER_DRAG_CTRL_THRESHOLD_PX : SPEAKER_DRAG_THRESHOLD_PX;
  if (Math.abs(dy) < threshold || Math.abs(dy) <= Math.abs(dx)) return undefined;
  return dy < 0 ? "up" : "down";
}

const noModifier = (e: ModifierKeys) => !e.ctrlKey && !e.metaKey && !e.shiftKey && !e.altKey;

/** A text drag starts from a press without any modifier. */
export const isPlainPress = noModifier;

/** Ctrl-hover runs while Ctrl alone is held. */
export function isCtrlHoverMove(e: ModifierKeys): boolean {
  return e.ctrlKey && !e.metaKey && !e.shiftKey && !e.altKey;
}

/** A speaker drag starts from a press without Cmd, Shift or Alt (Ctrl lowers its threshold). */
export function isSpeakerDragPress(e: ModifierKeys): boolean {
  return !e.metaKey && !e.shiftKey && !e.altKey;
}

/** A single letter typed without Cmd, Ctrl or Alt starts editing at the pinned word, except the transport's letters. */
export function isTypeToEditKey(e: ModifierKeys & { key: string }): boolean {
  return /^[a-zA-Z]$/.test(e.key) && !TRANSPORT_LETTERS.has(e.key.toLowerCase()) && !e.metaKey && !e.ctrlKey && !e.altKey;
}

/** F2 or Enter alone starts editing the lit word, typing nothing: the keyboard's way to correct a word. */
export function isEditWordKey(e: ModifierKeys & { key: string }): boolean {
  return (e.key === "Enter" || e.key === "F2") && !e.metaKey && !e.ctrlKey && !e.altKey && !e.shiftKey;
}

/** Enter without Shift hands the rest of the block to the previous speaker. */
export function isHandoffKey(e: { key: string; shiftKey: boolean }): boolean {
  return e.key === "Enter" && !e.shiftKey;
}
