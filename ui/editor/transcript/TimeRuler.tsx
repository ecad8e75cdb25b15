// The time ruler left of the list body: a block label at every row's top, ticks every 88 px, the
// playhead, jump-origin and listen-trail markers, and seeking by a click anywhere on it. Row
// offsets come from the virtual list (measured, else estimated), so rows never mounted still
// have a place; labels and ticks are drawn for the window's neighbourhood only.
import { flushSync } from "react-dom";
import { type ReactNode, type RefObject, useCallback, useEffect, useMemo, useState } from "react";
import { playbackPreludeStart } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import { blockIndexAtTime, scrollTimeAnchors, timeAtScrollOffset, timeOffsetInBlock } from "../segments/positions";
import { markerPixel, rulerTicks, rulerTime } from "./ruler";
import { rowsAround, type VirtualRows } from "./virtualRows";

const ORIGIN = "text-gutter";
const DRAW_MARGIN_PX = 1500;
const DRAW_STEP_PX = 500;
const MARKER_HYSTERESIS_PX = 0.5;
const LAYOUT_WHILE_SCROLLING_MS = 250;

export interface TimeRulerProps {
  blocks: readonly EditorBlock[];
  rows: VirtualRows;
  bodyRef: RefObject<HTMLElement | null>;
  liveTime: number;
  playheadBlock: number;
  jumpOriginTime: number | null;
  onReturnToJumpOrigin?(): void;
  /** The largest end of the confirmed words while the trail is on. */
  trailTime: number | null;
  seek(time: number, origin: string): void;
  setPlaybackAnchor(time: number, origin: string): void;
}

/**
 * The body's part near the window and a count of the rows' layout changes, kept current on layout
 * changes, scrolls and resizes. A scroll only moves the part; the rows' offsets are read anew only
 * for the rows in it. While the list scrolls, rows are mounted and measured on most frames; their
 * layout changes reach the ruler at most every LAYOUT_WHILE_SCROLLING_MS, and the last one after
 * the scroll stops.
 */
function useRulerWindow(rows: VirtualRows, bodyRef: RefObject<HTMLElement | null>) {
  const [view, setView] = useState({ from: 0, to: 0, layout: 0 });
  useEffect(() => {
    let frame = 0;
    let layout = 0;
    let layoutSeen = 0;
    let lastScrollAt = Number.NEGATIVE_INFINITY;
    let deferred: ReturnType<typeof setTimeout> | undefined;
    const update = () => {
      frame = 0;
      const body = bodyRef.current;
      // the part moves in steps, so most scrolled frames leave the ruler as it is
      const from = body ? Math.floor((-body.getBoundingClientRect().top - DRAW_MARGIN_PX) / DRAW_STEP_PX) * DRAW_STEP_PX : undefined;
      setView((old) => {
        const next = from === undefined ? { ...old, layout } : { from, to: from + window.innerHeight + 2 * DRAW_MARGIN_PX + DRAW_STEP_PX, layout };
        return old.from === next.from && old.to === next.to && old.layout === next.layout ? old : next;
      });
    };
    // drawn within the frame, before it paints: a render left to a later task would ask the web
    // view for a frame of its own, one more repaint of the page for nothing
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(() => flushSync(update));
    };
    const applyLayout = () => {
      deferred = undefined;
      layout = layoutSeen;
      schedule();
    };
    const onLayout = () => {
      layoutSeen += 1;
      if (performance.now() - lastScrollAt >= LAYOUT_WHILE_SCROLLING_MS) applyLayout();
      else deferred ??= setTimeout(applyLayout, LAYOUT_WHILE_SCROLLING_MS);
    };
    const onScroll = () => {
      lastScrollAt = performance.now();
      schedule();
    };
    update();
    const stopLayout = rows.subscribeLayout(onLayout);
    window.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(deferred);
      stopLayout();
      window.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", schedule);
    };
  }, [rows, bodyRef]);
  return view;
}

/** A marker's pixel for a time, or nothing; a move under 0.5 px keeps the old pixel. */
function useMarker(t: number | null, input: { blocks: readonly EditorBlock[]; rows: VirtualRows; bodyRef: RefObject<HTMLElement | null>; layout: number }): number | undefined {
  const { blocks, rows, bodyRef, layout } = input;
  const [pixel, setPixel] = useState<number | undefined>(undefined);
  useEffect(() => {
    let next: number | undefined;
    if (t !== null && Number.isFinite(t) && blocks.length > 0) {
      const index = blockIndexAtTime(blocks, t);
      const block = blocks[index];
      const box = rows.rowBox(index);
      const body = bodyRef.current;
      const element = body?.querySelector(`[data-proofreader-block-index="${index}"]`);
      let offsetInElement: number | undefined;
      if (element && body && box) {
        const elementTop = element.getBoundingClientRect().top - body.getBoundingClientRect().top;
        offsetInElement = elementTop - box.top + timeOffsetInBlock(element, block.visibleWords, t, block.rowStart, block.rowEnd);
      }
      next = markerPixel({ t, blockIndex: index, block, top: box?.top, height: box?.height, offsetInElement });
    }
    setPixel((old) => (old !== undefined && next !== undefined && Math.abs(old - next) < MARKER_HYSTERESIS_PX ? old : next));
  }, [t, blocks, rows, bodyRef, layout]);
  return pixel;
}

function Marker({ y, className, children }: { y: number | undefined; className: string; children: ReactNode }) {
  if (y === undefined) return null;
  return (
    <div className={`pointer-events-none absolute left-0 right-0 z-20 ${className}`} style={{ top: y, transform: "translateY(-50%)" }}>
      {children}
    </div>
  );
}

export function TimeRuler(props: TimeRulerProps) {
  const { blocks, rows, bodyRef, liveTime, playheadBlock, jumpOriginTime, trailTime, seek, setPlaybackAnchor } = props;
  const { from, to, layout } = useRulerWindow(rows, bodyRef);
  const total = rows.totalHeight();
  const near = useMemo(() => rowsAround(rows, from, to), [rows, from, to, layout]); // eslint-disable-line react-hooks/exhaustive-deps -- layout stands for the rows' offsets, which the rows object reads live
  const anchors = useMemo(() => scrollTimeAnchors(blocks, near), [blocks, near]);
  const height = Math.max(1, total);
  const labels = useMemo(() => near.filter(({ index, top }) => top >= from && top <= to && blocks[index]), [near, from, to, blocks]);
  const ticks = useMemo(
    () => rulerTicks({ bodyHeight: total, anchors, labelTops: labels.map((l) => l.top), from, to }),
    [total, anchors, labels, from, to],
  );
  const markerInput = { blocks, rows, bodyRef, layout };
  const playheadY = useMarker(liveTime, markerInput);
  const jumpY = useMarker(jumpOriginTime, markerInput);
  const trailY = useMarker(trailTime, markerInput);

  const seekTo = useCallback(
    (t: number) => {
      setPlaybackAnchor(t, ORIGIN);
      seek(playbackPreludeStart(t), ORIGIN);
    },
    [seek, setPlaybackAnchor],
  );

  return (
    <div className="relative shrink-0 select-none text-[10px] text-gray-400" style={{ width: "4.5rem", height }} aria-label="Transcript time ruler" data-proofreader-time-ruler>
      <button
        type="button"
        aria-label="Seek by transcript position"
        title="Seek by transcript position"
        className="absolute inset-0 cursor-pointer border-r border-gray-700/60 bg-transparent"
        onClick={(e) => {
          const all = scrollTimeAnchors(blocks, rowsAround(rows, 0, total));
          if (all.length === 0) return;
          const y = e.clientY - e.currentTarget.getBoundingClientRect().top;
          seekTo(timeAtScrollOffset(y, all, total));
        }}
      />
      {ticks.map((tick) => (
        <span key={tick.y} className="pointer-events-none absolute right-2 text-gray-400" style={{ top: tick.y, transform: "translateY(-50%)" }} data-proofreader-ruler-tick>
          {tick.label}
        </span>
      ))}
      {labels.map(({ index, top }) => {
        const text = rulerTime(blocks[index].rowStart);
        return (
          <button
            key={blocks[index].refKey}
            type="button"
            title={`Seek to ${text}`}
            data-proofreader-ruler-label={index}
            className={`absolute right-1 z-10 rounded px-1 font-mono ${index === playheadBlock ? "bg-red-500/20 text-red-200" : "text-gray-300 hover:text-white"}`}
            style={{ top }}
            onClick={() => seekTo(blocks[index].rowStart)}
          >
            {text}
          </button>
        );
      })}
      <Marker y={trailY} className="border-t border-emerald-400/80">
        <span className="absolute left-0 -translate-y-1/2 text-emerald-300" title={`Listen trail proofed through ${rulerTime(trailTime ?? 0)}`} data-proofreader-trail-marker>
          ✓
        </span>
      </Marker>
      {jumpOriginTime !== null && (
        <div className="absolute left-0 right-0 z-30" style={{ top: jumpY, transform: "translateY(-50%)", display: jumpY === undefined ? "none" : undefined }}>
          <button
            type="button"
            data-proofreader-jump-marker
            className="rounded bg-violet-600/80 px-1 font-mono text-white disabled:opacity-70"
            disabled={!props.onReturnToJumpOrigin}
            title={props.onReturnToJumpOrigin ? `Return to ${rulerTime(jumpOriginTime)} (where you came from)` : `Jump origin ${rulerTime(jumpOriginTime)}`}
            onClick={props.onReturnToJumpOrigin}
          >
            ↩ {rulerTime(jumpOriginTime)}
          </button>
        </div>
      )}
      <Marker y={playheadY} className="border-t-2 border-red-500">
        <span className="absolute left-0 -translate-y-1/2 rounded bg-red-600 px-1 font-mono text-white" title={`Playhead ${rulerTime(liveTime)}`} data-proofreader-playhead-marker>
          {rulerTime(liveTime)}
        </span>
      </Marker>
    </div>
  );
}
