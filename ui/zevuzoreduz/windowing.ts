// Which rows of a long fixed-height list are on screen, so that only those are rendered. The page
// itself scrolls (the navigation bar hides on scroll), so the window's scroll position counts.

export interface WindowInput {
  /** Distance of the list's first row from the top of the viewport; negative once scrolled past. */
  listTop: number;
  viewportHeight: number;
  rowHeight: number;
  count: number;
  overscan: number;
}

export function visibleRange({ listTop, viewportHeight, rowHeight, count, overscan }: WindowInput): { start: number; end: number } {
  if (count === 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(-listTop / rowHeight);
  const last = Math.ceil((viewportHeight - listTop) / rowHeight);
  const start = Math.min(count, Math.max(0, first - overscan));
  const end = Math.min(count, Math.max(start, last + overscan));
  return { start, end };
}
