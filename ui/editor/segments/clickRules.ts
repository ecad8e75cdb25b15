// When a click on words seeks and when it edits: a single click waits 400 ms for a second one,
// a second click within 6 px is a double-click (edit), Cmd/Ctrl edits at once, a click while
// playing edits.
const SINGLE_CLICK_DELAY_MS = 400;
const DOUBLE_CLICK_SLOP_PX = 6;

export interface ClickPoint {
  x: number;
  y: number;
  /**
   * The text offset under the point when the click landed on a static rendering of the same text:
   * the editor that replaces it may lay out differently, so the point alone could miss.
   */
  charOffset?: number;
}

export type ClickIntent = "none" | "edit" | "seek";

export function clickIntent(input: { editingThisBlock: boolean; withModifier: boolean; isPlaying: boolean }): ClickIntent {
  if (input.editingThisBlock) return "none";
  if (input.withModifier || input.isPlaying) return "edit";
  return "seek";
}

/** Holds a first click for 400 ms; a second one close by cancels it (the double-click handler follows). */
export class PendingClick {
  private pending: { point: ClickPoint; timer: ReturnType<typeof setTimeout> } | null = null;

  /** False when this press was the second of a double-click. */
  press(point: ClickPoint, resolve: () => void): boolean {
    const first = this.pending;
    if (first && Math.abs(first.point.x - point.x) <= DOUBLE_CLICK_SLOP_PX && Math.abs(first.point.y - point.y) <= DOUBLE_CLICK_SLOP_PX) {
      this.cancel();
      return false;
    }
    this.cancel();
    const timer = setTimeout(() => {
      this.pending = null;
      resolve();
    }, SINGLE_CLICK_DELAY_MS);
    this.pending = { point, timer };
    return true;
  }

  cancel(): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }
}

/** The character offset of a point inside an element's text, from the web view's caret at that point. */
export function caretOffsetFromPoint(root: Element, x: number, y: number): number | undefined {
  const range = globalThis.document?.caretRangeFromPoint?.(x, y);
  if (!range || !root.contains(range.startContainer)) return undefined;
  return textOffsetWithin(root, range.startContainer, range.startOffset);
}

/** The character offset of a DOM position counted over the text nodes of `root`. */
export function textOffsetWithin(root: Node, container: Node, offset: number): number | undefined {
  const doc = root.ownerDocument ?? globalThis.document;
  if (!doc) return undefined;
  if (container.nodeType !== Node.TEXT_NODE) {
    // an element position: count the text before its offset-th child
    const child = container.childNodes[offset];
    if (child) return textOffsetWithin(root, child, 0);
    let total = 0;
    const walk = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (container.contains(n) || container.compareDocumentPosition(n) & Node.DOCUMENT_POSITION_PRECEDING) total += n.textContent?.length ?? 0;
    }
    return total;
  }
  let total = 0;
  const walk = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    if (n === container) return total + offset;
    total += n.textContent?.length ?? 0;
  }
  return undefined;
}
