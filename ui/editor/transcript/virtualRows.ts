// What the virtual list tells the rest of the view about its rows: their offsets relative to the
// list body (measured, else estimated), and how to bring one into range.
// Rows never mounted have no element, so anything placing a time on the page asks here first.
// The answers are per row, so a reader near the window touches only the rows near the window.

interface RowBox {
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

export interface IndexedRowBox extends RowBox {
  index: number;
}

/**
 * The rows reaching into [from, to] of the body, top-down, with one row more on either side (a
 * ruler tick's time is read between the anchors around it, which may belong to the rows just
 * outside): the list's per-row answers, so a reader touches a window's worth of rows.
 */
export function rowsAround(rows: Pick<VirtualRows, "rowBox" | "rowIndexAt">, from: number, to: number): IndexedRowBox[] {
  const out: IndexedRowBox[] = [];
  const first = rows.rowIndexAt(from);
  if (first < 0) return out;
  for (let index = Math.max(0, first - 1); ; index += 1) {
    const box = rows.rowBox(index);
    if (!box) break;
    out.push({ index, top: box.top, height: box.height });
    if (box.top > to) break;
  }
  return out;
}
