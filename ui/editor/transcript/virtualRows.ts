// What the virtual list tells the rest of the view about its rows: their offsets relative to the
// list body (measured, else estimated), and how to bring one into range.
// Rows never mounted have no element, so anything placing a time on the page asks here first.
// The answers are per row, so a reader near the window touches only the rows near the window.

export interface RowBox {
  top: number;
  height: number;
}

export interface VirtualRows {
  /** Row `index`'s box; nothing outside the list. */
  rowBox(index: number): RowBox | undefined;
  /** The row at offset `y` of the body (the first or last row beyond either end); -1 without rows. */
  rowIndexAt(y: number): number;
  /** The height of all rows. */
  totalHeight(): number;
  scrollToIndex(index: number, align?: "start" | "center" | "end" | "auto"): void;
  /** Rows moved or were measured anew. */
  notifyLayout(): void;
  subscribeLayout(listener: () => void): () => void;
}

export function createVirtualRows(): VirtualRows {
  const listeners = new Set<() => void>();
  return {
    rowBox: () => undefined,
    rowIndexAt: () => -1,
    totalHeight: () => 0,
    scrollToIndex: () => {},
    notifyLayout() {
      for (const listener of [...listeners]) listener();
    },
    subscribeLayout(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
