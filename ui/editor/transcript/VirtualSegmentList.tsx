// The block rows of the view, virtualised over the window's scroll: only the rows near the
// viewport are mounted; each row is positioned by its virtual start and measured after render.
import { defaultRangeExtractor, type Range, useWindowVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { type RefObject, useCallback, useEffect, useLayoutEffect, useState } from "react";
import type { WordClick } from "../audio/audioSync";
import { blockFirstGlobalIndex, type EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { highlightIndexForRow, liveTimeForRow } from "../segments/rowModel";
import { type RowShared, SegmentBlock } from "../segments/SegmentBlock";
import { useSegmentNavigationValue } from "../segments/SegmentNavigation";
import type { VirtualRows } from "./virtualRows";

const ESTIMATED_ROW_PX = 96;
const OVERSCAN_ROWS = 8;

/** What every row is drawn from; the view hands it down unchanged. */
export interface RowsInput {
  blocks: readonly EditorBlock[];
  words: readonly EditorWord[];
  shared: RowShared;
  liveTime: number;
  playheadBlock: number;
  highlight: number | undefined;
  pinned: WordClick | null;
  isHydrated(index: number): boolean;
  /** Filled with the list's geometry and scrolling, for the ruler, the markers and scroll follow. */
  rows: VirtualRows;
}

interface VirtualSegmentListProps extends RowsInput {
  bodyRef: RefObject<HTMLDivElement | null>;
}

/** The body's top in page coordinates, kept current on body and window resize. */
function useBodyPageTop(bodyRef: RefObject<HTMLDivElement | null>): number {
  const [top, setTop] = useState(0);
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    const measure = () => setTop(Math.round(body.getBoundingClientRect().top + window.scrollY));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(body);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [bodyRef]);
  return top;
}

function bindRows(rows: VirtualRows, virtualizer: Virtualizer<Window, HTMLDivElement>, scrollMargin: number, count: number): void {
  rows.geometry = () => {
    const items = virtualizer.measurementsCache;
    const tops: number[] = [];
    const heights: number[] = [];
    for (let i = 0; i < count; i += 1) {
      const item = items[i];
      tops.push(item ? item.start - scrollMargin : i * ESTIMATED_ROW_PX);
      heights.push(item ? item.size : ESTIMATED_ROW_PX);
    }
    return { tops, heights, total: virtualizer.getTotalSize() };
  };
  rows.scrollToIndex = (index, align = "center") => {
    if (index >= 0 && index < count) virtualizer.scrollToIndex(index, { align });
  };
}

export function VirtualSegmentList(props: VirtualSegmentListProps) {
  const { blocks, words, shared, liveTime, playheadBlock, highlight, pinned, rows } = props;
  const scrollMargin = useBodyPageTop(props.bodyRef);
  // the row being edited stays mounted wherever the window scrolls: unmounted, it would lose the
  // focus, the caret and a typed change not yet committed, while edit mode still named it
  const editingBlock = useSegmentNavigationValue((s) => s.editingBlockIndex, null);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const indices = defaultRangeExtractor(range);
      if (editingBlock === null || editingBlock >= range.count || indices.includes(editingBlock)) return indices;
      return [...indices, editingBlock].sort((a, b) => a - b);
    },
    [editingBlock],
  );
  const virtualizer = useWindowVirtualizer<HTMLDivElement>({
    count: blocks.length,
    estimateSize: () => ESTIMATED_ROW_PX,
    overscan: OVERSCAN_ROWS,
    rangeExtractor,
    scrollMargin,
    getItemKey: (index) => blocks[index]?.refKey ?? index,
  });
  bindRows(rows, virtualizer, scrollMargin, blocks.length);
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  useEffect(() => rows.notifyLayout(), [rows, items, total]);
  return (
    <div style={{ position: "relative", width: "100%", height: total }} data-proofreader-virtual-rows={blocks.length}>
      {items.map((item) => {
        const i = item.index;
        const block = blocks[i];
        if (!block) return null;
        return (
          <div
            key={item.key}
            data-index={i}
            // a row's popovers reach over the rows after it, which are painted later
            className="focus-within:z-20 has-[[data-speaker-rename-popover]]:z-20"
            ref={virtualizer.measureElement}
            style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start - scrollMargin}px)` }}
          >
            <SegmentBlock
              shared={shared}
              block={block}
              blockIndex={i}
              firstGlobalWordIndex={blockFirstGlobalIndex(words, block)}
              nextBlockSpeaker={blocks[i + 1]?.speaker}
              segmentCurrentTime={liveTimeForRow(i, playheadBlock, liveTime)}
              playheadHighlightGlobalIndex={playheadBlock < 0 ? undefined : highlightIndexForRow(i, playheadBlock, highlight, pinned)}
              pinnedWordClick={pinned?.blockIndex === i ? pinned : null}
              isHydrated={props.isHydrated(i)}
              splitCurrentTime={i === playheadBlock ? liveTime : Number.NaN}
            />
          </div>
        );
      })}
    </div>
  );
}
