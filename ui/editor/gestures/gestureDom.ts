// What the transcript gestures read from the page: the word element under a target, a block's
// row and its text element, and whether a point lies on the document selection.
import { textOffsetWithin } from "../segments/clickRules";

const WORD_ATTRIBUTE = "data-proofreader-global-word-idx";
export const WORD_SELECTOR = `[${WORD_ATTRIBUTE}]`;
export const PLAIN_TRANSCRIPT_SELECTOR = '[data-proofreader-plain-transcript="true"]';

/** The nearest enclosing word element of a target, when it carries a usable index. */
export function wordElementOf(target: EventTarget | null): HTMLElement | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return (element?.closest(WORD_SELECTOR) as HTMLElement | null) ?? null;
}

export function wordIndexOf(element: Element | null): number | undefined {
  const value = element?.getAttribute(WORD_ATTRIBUTE);
  if (value === null || value === undefined || value === "") return undefined;
  const index = Number(value);
  return Number.isInteger(index) && index >= 0 ? index : undefined;
}

/** The word element under a point, through the element the web view finds there. */
export function wordElementAtPoint(x: number, y: number): HTMLElement | null {
  return wordElementOf(globalThis.document?.elementFromPoint(x, y) ?? null);
}

export function blockRowElement(body: ParentNode, blockIndex: number): HTMLElement | null {
  return body.querySelector(`[data-proofreader-block-index="${blockIndex}"]`);
}

/** The element holding a row's text: its plain transcript, else its editor content, else the row. */
export function blockTextElement(row: HTMLElement): HTMLElement {
  return row.querySelector<HTMLElement>(PLAIN_TRANSCRIPT_SELECTOR) ?? row.querySelector<HTMLElement>(".lex-segment-ce, [contenteditable]") ?? row;
}

/** The non-collapsed document selection, or nothing. */
export function liveSelection(): Selection | null {
  const selection = globalThis.getSelection?.();
  return selection && !selection.isCollapsed && selection.rangeCount > 0 ? selection : null;
}

/** Whether a point lies inside one of the rectangles of the non-collapsed document selection. */
export function pointOnSelection(x: number, y: number): boolean {
  const selection = liveSelection();
  if (!selection) return false;
  for (const rect of selection.getRangeAt(0).getClientRects()) if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) return true;
  return false;
}

/** The selection's character range inside an element's text, when both ends lie inside it. */
export function charRangeWithin(element: Element, range: Range): { start: number; end: number } | null {
  if (!element.contains(range.startContainer) || !element.contains(range.endContainer)) return null;
  const start = textOffsetWithin(element, range.startContainer, range.startOffset);
  const end = textOffsetWithin(element, range.endContainer, range.endOffset);
  return start === undefined || end === undefined || end <= start ? null : { start, end };
}

/** Whether two time ranges are the same span (a drag reports one span many times). */
export function sameRange(a: { start: number; end: number } | null | undefined, b: { start: number; end: number } | null | undefined): boolean {
  return !!a && !!b && a.start === b.start && a.end === b.end;
}
