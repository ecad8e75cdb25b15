// The hydration window of the row list: two viewport observers (1500 px near, 3000 px keep),
// reports applied once per animation frame, and no dehydration while the list scrolls.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { KEEP_MARGIN_PX, NEAR_MARGIN_PX, nextHydratedRows, pinnedRows, SCROLL_SETTLE_MS, sameSet } from "./hydrationWindow";
import { createScrollSettle, listenWindowScrolls } from "./scrollSettle";

const ROW_ATTRIBUTE = "data-hydration-row";

export interface SegmentHydration {
  isHydrated(index: number): boolean;
  requestHydration(index: number): void;
  registerSegmentElement(index: number, element: Element | null): void;
}

function rowOf(element: Element): number {
  return Number(element.getAttribute(ROW_ATTRIBUTE));
}

export function useSegmentHydration(
  blockCount: number,
  playheadBlockIndex: number | null,
  activeBlockIndex: number | null,
  editingBlockIndex: number | null,
): SegmentHydration {
  const [hydrated, setHydrated] = useState<Set<number>>(() => new Set([0]));
  const [requested, setRequested] = useState<Set<number>>(() => new Set());
  const [reports, setReports] = useState(0);
  const [scrolling, setScrolling] = useState(false);
  const near = useRef(new Set<number>());
  const keep = useRef(new Set<number>());
  // read by the observers' reports: while the list scrolls, what they report changes no row (near
  // rows wait for the settle, hydrated rows stay), so they wake nothing until the scroll settles
  const scrollingNow = useRef(false);
  const elements = useRef(new Map<number, Element>());
  const observers = useRef<{ near: IntersectionObserver; keep: IntersectionObserver } | null>(null);

  useEffect(() => {
    let frame = 0;
    const flush = () => {
      if (frame || scrollingNow.current) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setReports((n) => n + 1);
      });
    };
    const watch = (set: Set<number>) => (entries: IntersectionObserverEntry[]) => {
      for (const entry of entries) {
        const row = rowOf(entry.target);
        if (entry.isIntersecting) set.add(row);
        else set.delete(row);
      }
      flush();
    };
    const made = {
      near: new IntersectionObserver(watch(near.current), { rootMargin: `${NEAR_MARGIN_PX}px 0px` }),
      keep: new IntersectionObserver(watch(keep.current), { rootMargin: `${KEEP_MARGIN_PX}px 0px` }),
    };
    observers.current = made;
    for (const element of elements.current.values()) {
      made.near.observe(element);
      made.keep.observe(element);
    }
    return () => {
      cancelAnimationFrame(frame);
      made.near.disconnect();
      made.keep.disconnect();
      observers.current = null;
    };
  }, []);

  useEffect(() => {
    const settle = createScrollSettle(SCROLL_SETTLE_MS, () => {
      scrollingNow.current = false;
      setScrolling(false);
    });
    const stop = listenWindowScrolls(() => {
      scrollingNow.current = true;
      setScrolling(true);
      settle.moved();
    });
    return () => {
      settle.cancel();
      stop();
    };
  }, []);

  const pinned = useMemo(
    () => pinnedRows({ rowCount: blockCount, playheadBlockIndex, activeBlockIndex, editingBlockIndex, requested }),
    [blockCount, playheadBlockIndex, activeBlockIndex, editingBlockIndex, requested],
  );
  useEffect(() => {
    setHydrated((previous) => {
      const next = nextHydratedRows({ rowCount: blockCount, pinned, near: near.current, keep: keep.current, previous, scrolling });
      return sameSet(next, previous) ? previous : next;
    });
  }, [blockCount, pinned, scrolling, reports]);

  const requestHydration = useCallback((index: number) => {
    setRequested((previous) => (previous.has(index) ? previous : new Set(previous).add(index)));
    setHydrated((previous) => (previous.has(index) ? previous : new Set(previous).add(index)));
  }, []);

  const registerSegmentElement = useCallback((index: number, element: Element | null) => {
    const old = elements.current.get(index);
    if (old === element) return;
    if (old) {
      observers.current?.near.unobserve(old);
      observers.current?.keep.unobserve(old);
      elements.current.delete(index);
    }
    if (!element) return;
    element.setAttribute(ROW_ATTRIBUTE, String(index));
    elements.current.set(index, element);
    observers.current?.near.observe(element);
    observers.current?.keep.observe(element);
  }, []);

  const isHydrated = useCallback((index: number) => hydrated.has(index) || requested.has(index), [hydrated, requested]);
  return { isHydrated, requestHydration, registerSegmentElement };
}
