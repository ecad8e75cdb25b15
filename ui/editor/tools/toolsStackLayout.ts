// Which tools sections are open and how high each is, kept in local storage for every transcript.
import { useCallback, useMemo, useState } from "react";
import { LOCAL_KEYS, readStored, writeStored } from "../../common/storage";

export interface ToolsStackLayout {
  /** Open section ids, in the order they were opened. */
  open: string[];
  heights: Record<string, number>;
}

export const TOOLS_SECTION_MIN_HEIGHT_PX = 80;
/** A stored height of exactly this was the old automatic height: such sections size themselves again. */
const LEGACY_AUTO_HEIGHT_PX = 220;
const UNKNOWN_STACK_MAX_HEIGHT_PX = 480;

const defaultLayout = (): ToolsStackLayout => ({ open: ["status"], heights: {} });

/** The stored text as a layout; anything unreadable or with nothing open gives the default. */
export function parseToolsStackLayout(text: string | null): ToolsStackLayout {
  if (!text) return defaultLayout();
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return defaultLayout();
  }
  if (!raw || typeof raw !== "object") return defaultLayout();
  const { open, heights } = raw as { open?: unknown; heights?: unknown };
  const openIds = Array.isArray(open) ? open.filter((id): id is string => typeof id === "string") : [];
  if (openIds.length === 0) return defaultLayout();
  const kept: Record<string, number> = {};
  if (heights && typeof heights === "object" && !Array.isArray(heights)) {
    for (const [id, h] of Object.entries(heights)) if (typeof h === "number" && Number.isFinite(h) && h !== LEGACY_AUTO_HEIGHT_PX) kept[id] = h;
  }
  return { open: openIds, heights: kept };
}

/** A section height rounded and held within the limits of a stack of the given height (null: unknown). */
export function clampSectionHeight(height: number, stackHeight: number | null): number {
  const max = stackHeight && stackHeight > 0 ? Math.max(TOOLS_SECTION_MIN_HEIGHT_PX, Math.floor(0.92 * stackHeight)) : UNKNOWN_STACK_MAX_HEIGHT_PX;
  return Math.min(max, Math.max(TOOLS_SECTION_MIN_HEIGHT_PX, Math.round(height)));
}

/** The section that takes the space left over: the last visible one that is open without a stored height. */
export function fillSectionId(visibleIds: readonly string[], open: ReadonlySet<string>, heights: Readonly<Record<string, number>>): string | null {
  for (let i = visibleIds.length - 1; i >= 0; i -= 1) {
    const id = visibleIds[i];
    if (open.has(id) && heights[id] === undefined) return id;
  }
  return null;
}

export function useToolsStackLayout() {
  const [layout, setLayout] = useState(() => parseToolsStackLayout(readStored("local", LOCAL_KEYS.toolsStack)));
  const update = useCallback((change: (l: ToolsStackLayout) => ToolsStackLayout) => {
    setLayout((current) => {
      const next = change(current);
      if (next !== current) writeStored("local", LOCAL_KEYS.toolsStack, JSON.stringify(next));
      return next;
    });
  }, []);
  const openSet = useMemo(() => new Set(layout.open), [layout.open]);
  const isOpen = useCallback((id: string) => openSet.has(id), [openSet]);
  const toggleSection = useCallback(
    (id: string) => update((l) => ({ ...l, open: l.open.includes(id) ? l.open.filter((o) => o !== id) : [...l.open, id] })),
    [update],
  );
  const ensureOpen = useCallback((id: string) => update((l) => (l.open.includes(id) ? l : { ...l, open: [...l.open, id] })), [update]);
  const setSectionHeight = useCallback(
    (id: string, height: number, stackHeight: number | null) => update((l) => ({ ...l, heights: { ...l.heights, [id]: clampSectionHeight(height, stackHeight) } })),
    [update],
  );
  const clearSectionHeight = useCallback(
    (id: string) =>
      update((l) => {
        if (l.heights[id] === undefined) return l;
        const heights = { ...l.heights };
        delete heights[id];
        return { ...l, heights };
      }),
    [update],
  );
  const getSectionHeight = useCallback((id: string): number | undefined => layout.heights[id], [layout.heights]);
  return { openSet, isOpen, toggleSection, ensureOpen, setSectionHeight, clearSectionHeight, getSectionHeight, sectionHeights: layout.heights };
}
