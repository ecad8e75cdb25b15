// What the virtual list tells the rest of the view about its rows: their offsets relative to the
// list body (measured, else estimated), and how to bring one into range.
// Rows never mounted have no element, so anything placing a time on the page asks here first.

export interface RowGeometry {
  tops: number[];
  heights: number[];
  total: number;
}

export interface VirtualRows {
  geometry(): RowGeometry;
  scrollToIndex(index: number, align?: "start" | "center" | "end" | "auto"): void;
  /** Rows moved or were measured anew. */
  notifyLayout(): void;
  subscribeLayout(listener: () => void): () => void;
}

export function createVirtualRows(): VirtualRows {
  const listeners = new Set<() => void>();
  return {
    geometry: () => ({ tops: [], heights: [], total: 0 }),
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
