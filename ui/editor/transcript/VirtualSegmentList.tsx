// The block rows of the view, virtualised over the window's scroll: only the rows near the
// viewport are mounted; each row is positioned by its virtual start and measured after render.
import { observeWindowOffset, observeWindowRect, type Range, Virtualizer, type VirtualizerOptions, windowScroll } from "@tanstack/react-virtual";
import { flushSync } from "react-dom";
import { type Key, memo, type RefObject, useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import type { WordClick } from "../audio/audioSync";
import { blockFirstGlobalIndex, type EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { highlightIndexForRow, liveTimeForRow } from "../segments/rowModel";
import { type RowShared, SegmentBlock } from "../segments/SegmentBlock";
import { useSegmentNavigationValue } from "../segments/SegmentNavigation";
import { mountedRows } from "./mountedRows";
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

type WindowRowsOptions = Omit<VirtualizerOptions<Window, HTMLDivElement>, "getScrollElement" | "observeElementRect" | "observeElementOffset" | "scrollToFn" | "initialOffset" | "onChange">;

/** What the list draws: the mounted rows with their offsets, and its height. */
function drawnKey(virtualizer: Virtualizer<Window, HTMLDivElement>): string {
  return `${virtualizer.getTotalSize()}|${virtualizer
    .getVirtualItems()
    .map((item) => `${item.index}:${item.start}`)
    .join(",")}`;
}

/** Runs `fn` with `flag` set: the virtualizer's calls made while React renders or commits. */
function flagged<T>(flag: { current: boolean }, fn: () => T): T {
  flag.current = true;
  try {
    return fn();
  } finally {
    flag.current = false;
  }
}

/**
 * The virtualizer over the window's scroll, drawing the list again only when what it draws
 * changes. The library's hook renders on every move of the visible range and of its scrolling
 * flag, on most scrolled frames, while the mounted rows change in whole steps (see mountedRows):
 * a render that draws the same rows is a commit and its effects for nothing.
 * A scroll or a row's new size draws the rows within the frame that brought it, before that frame
 * paints: a render left to a later task asks the web view for a frame of its own, which repaints
 * the page once more and shows nothing the next frame would not. A change the virtualizer reports
 * while React renders or commits (its options, a row measured from its ref, its mount and update)
 * is drawn with React's own update.
 */
function useWindowRows(options: WindowRowsOptions): Virtualizer<Window, HTMLDivElement> {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const drawn = useRef("");
  const insideReact = useRef(false);
  const resolved: VirtualizerOptions<Window, HTMLDivElement> = {
    ...options,
    getScrollElement: () => window,
    observeElementRect: observeWindowRect,
    observeElementOffset: observeWindowOffset,
    scrollToFn: windowScroll,
    initialOffset: () => window.scrollY,
    onChange: (instance) => {
      if (drawnKey(instance) === drawn.current) return;
      if (insideReact.current) redraw();
      else flushSync(redraw);
    },
  };
  const [virtualizer] = useState(() => {
    const made = new Virtualizer(resolved);
    const measure = made.measureElement;
    made.measureElement = (element) => flagged(insideReact, () => measure(element));
    return made;
  });
  flagged(insideReact, () => virtualizer.setOptions(resolved));
  useLayoutEffect(() => flagged(insideReact, () => virtualizer._didMount()), [virtualizer]);
  useLayoutEffect(() => flagged(insideReact, () => virtualizer._willUpdate()));
  drawn.current = drawnKey(virtualizer);
  return virtualizer;
}

function bindRows(rows: VirtualRows, virtualizer: Virtualizer<Window, HTMLDivElement>, scrollMargin: number, count: number): void {
  rows.rowBox = (index) => {
    if (index < 0 || index >= count) return undefined;
    const item = virtualizer.measurementsCache[index];
    return item ? { top: item.start - scrollMargin, height: item.size } : { top: index * ESTIMATED_ROW_PX, height: ESTIMATED_ROW_PX };
  };
  rows.rowIndexAt = (y) => (count === 0 ? -1 : (virtualizer.getVirtualItemForOffset(y + scrollMargin)?.index ?? 0));
  rows.totalHeight = () => virtualizer.getTotalSize();
  rows.scrollToIndex = (index, align = "center") => {
    if (index >= 0 && index < count) virtualizer.scrollToIndex(index, { align });
  };
}

/** A mounted row: its block index, list key and offset from the list's top. */
interface PlacedRow {
  index: number;
  key: Key;
  top: number;
}

export function VirtualSegmentList(props: VirtualSegmentListProps) {
  const { blocks, rows } = props;
  const scrollMargin = useBodyPageTop(props.bodyRef);
  // the row being edited stays mounted wherever the window scrolls: unmounted, it would lose the
  // focus, the caret and a typed change not yet committed, while edit mode still named it
  const editingBlock = useSegmentNavigationValue((s) => s.editingBlockIndex, null);
  const rangeExtractor = useCallback((range: Range) => mountedRows(range, editingBlock), [editingBlock]);
  // a new key function would make the virtualizer rebuild every row's measurement on each render
  const getItemKey = useCallback((index: number) => blocks[index]?.refKey ?? index, [blocks]);
  const virtualizer = useWindowRows({
    count: blocks.length,
    estimateSize: () => ESTIMATED_ROW_PX,
    overscan: OVERSCAN_ROWS,
    rangeExtractor,
    scrollMargin,
    getItemKey,
  });
  bindRows(rows, virtualizer, scrollMargin, blocks.length);
  const items = virtualizer.getVirtualItems();
  const total = virtualizer.getTotalSize();
  // the view renders this list with each of its own updates (the playhead, a selection), with the
  // same rows most of the time: the rows are drawn again, and the view told of a new layout, only
  // when other rows are mounted, a mounted row moves or a row is measured anew
  const placement = items.map((item) => `${item.index}:${item.key}:${item.start - scrollMargin}`).join(",");
  const measurements = virtualizer.measurementsCache;
  useEffect(() => rows.notifyLayout(), [rows, measurements, placement]);
  const placed = useMemo<PlacedRow[]>(() => items.map((item) => ({ index: item.index, key: item.key, top: item.start - scrollMargin })), [placement]); // eslint-disable-line react-hooks/exhaustive-deps -- placement spells out every row's index, key and top: the same text is the same rows
  return (
    <div style={{ position: "relative", width: "100%", height: total }} data-proofreader-virtual-rows={blocks.length}>
      <MountedRows {...props} placed={placed} measureElement={virtualizer.measureElement} />
    </div>
  );
}

const MountedRows = memo(function MountedRows(props: RowsInput & { placed: readonly PlacedRow[]; measureElement(element: Element | null): void }) {
  const { blocks, words, shared, liveTime, playheadBlock, highlight, pinned, placed } = props;
  return (
    <>
      {placed.map(({ index: i, key, top }) => {
        const block = blocks[i];
        if (!block) return null;
        return (
          <div
            key={key}
            data-index={i}
            // a row's popovers reach over the rows after it, which are painted later
            className="focus-within:z-20 has-[[data-speaker-rename-popover]]:z-20"
            ref={props.measureElement}
            style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${top}px)` }}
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
    </>
  );
});
