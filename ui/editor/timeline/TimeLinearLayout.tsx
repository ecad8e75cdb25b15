// A block's words on a time axis: proportional rows once the width is known (positioned words,
// gap rows, rulers, footers), else a wrapping line of runs and gap buttons. The block being edited
// shows one segment editor over all its words, so it can be typed in.
import { type MouseEvent, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { PeaksLike } from "../../alignment/types";
import type { EditorWord } from "../document/words";
import { decorationContext, DECORATION_STYLES, decorationKind, effectiveSelection, NO_FLAGS, styleTextToObject, wordDataAttributes, wordFlags } from "../segments/decoration";
import { type OnWordClick, ProofreadSegment } from "../segments/ProofreadSegment";
import type { RunClickHandler } from "../segments/runClicks";
import { type ViewDecorationInputs, viewDecorationInputs } from "../segments/decoration";
import { StaticWordRun } from "../segments/StaticWordRun";
import { TimelineGap } from "./TimelineGap";
import { TimelineRuler } from "./TimelineRuler";
import {
  buildTimelineRows,
  classifyRunsAndGaps,
  DEFAULT_MEASURING_FONT,
  fillMissingWordTimes,
  footerTime,
  measureWordWidths,
  type TimeSpan,
  type TimelineRow,
  timeAtPointer,
} from "./timelineModel";

const ANCESTORS_SEARCHED = 5;
const ROW_HEIGHT_PX = 28;

/** What every row of a list shares and the layout reads as it is: the list's row value holds it. */
export interface TimelineShared extends ViewDecorationInputs {
  speechSegments?: readonly TimeSpan[];
  silencePeriods?: readonly TimeSpan[];
  onWordClick: OnWordClick;
  isPlaying: boolean;
  peaks?: PeaksLike | null;
  doubleSpacePlayPauseInEdit?: boolean;
  play(origin: string): void;
  pause(origin: string): void;
}

export interface TimeLinearLayoutProps {
  /** Handed on as it is. */
  shared: TimelineShared;
  blockIndex: number;
  visibleWords: readonly EditorWord[];
  firstGlobalWordIndex: number;
  rowStart: number;
  rowEnd: number;
  staticMode?: boolean;
  paintLive: boolean;
  playheadHighlightGlobalIndex?: number;
  pinnedBlockIndex?: number;
  pinnedTokenIndexInBlock?: number;
  onRunClick: RunClickHandler;
  onRunDoubleClick: RunClickHandler;
  onRunContextMenu: RunClickHandler;
  onEnterEditAtPointer?(x: number, y: number): void;
  /** The block is being edited: its runs show as editors. */
  editing?: boolean;
  refKey?: string;
  speaker?: string;
  segmentCurrentTime?: number;
  onWordsChange?(words: EditorWord[]): void;
  onEnterSplit?(split: { bodyText: string; caretCharOffset: number }): void;
}

/** The widest client width of the element and up to five ancestors, stopping at the block's paragraph. */
function containerWidth(element: HTMLElement): number {
  let best = element.clientWidth;
  let node = element.parentElement;
  for (let i = 0; node && i < ANCESTORS_SEARCHED; i += 1, node = node.parentElement) {
    best = Math.max(best, node.clientWidth);
    if (node.clientWidth > 0 && node.classList.contains("proofreader-segment-paragraph")) break;
  }
  return Math.round(best > 0 ? best : element.getBoundingClientRect().width);
}

function useContainerMeasure(ref: { current: HTMLElement | null }): { width: number; font: string } {
  const [measure, setMeasure] = useState({ width: 0, font: DEFAULT_MEASURING_FONT });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    let frame = 0;
    const read = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const width = containerWidth(element);
        const style = getComputedStyle(element);
        const font = style.fontSize && style.fontFamily ? `${style.fontSize} ${style.fontFamily}` : DEFAULT_MEASURING_FONT;
        setMeasure((old) => (old.width === width && old.font === font ? old : { width, font }));
      });
    };
    read();
    const observer = new ResizeObserver(read);
    observer.observe(element);
    if (element.parentElement) observer.observe(element.parentElement);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, [ref]);
  return measure;
}

export function TimeLinearLayout(props: TimeLinearLayoutProps) {
  const { visibleWords, firstGlobalWordIndex: first } = props;
  const ref = useRef<HTMLDivElement | null>(null);
  const { width, font } = useContainerMeasure(ref);
  const words = useMemo(() => fillMissingWordTimes(visibleWords, props.rowStart, props.rowEnd), [visibleWords, props.rowStart, props.rowEnd]);
  const items = useMemo(
    () =>
      classifyRunsAndGaps(words, { speechSegments: props.shared.speechSegments, silencePeriods: props.shared.silencePeriods }).map((item) =>
        item.kind === "run" ? { ...item, firstGlobalIndex: item.firstGlobalIndex + first } : item,
      ),
    [words, first, props.shared.speechSegments, props.shared.silencePeriods],
  );
  // measured again with the container's font and whenever it is resized
  const widths = useMemo(() => (width > 0 ? measureWordWidths(words, first, font) : new Map<string, number>()), [words, first, font, width]);
  const rows = useMemo(() => (width > 0 ? buildTimelineRows(items, width, { widths }) : []), [items, width, widths]);
  const editable = !props.staticMode && !!props.onWordsChange;
  const proportional = width > 0 && rows.length > 0 && words.length > 0 && !(editable && props.editing);

  return (
    <div ref={ref} className="proofreader-timeline-body" data-proofreader-timeline-layout="true" data-proofreader-timeline-proportional={proportional ? "true" : "false"}>
      {proportional ? rows.map((row) => <TimelineRowView key={row.rowIndex} row={row} layout={props} words={words} />) : <FlowLine layout={props} items={items} editable={editable} />}
    </div>
  );
}

/** The block being edited: one editor over all its words, so no two editors of one block take the focus from each other. */
function BlockEditor({ layout }: { layout: TimeLinearLayoutProps }) {
  const { blockIndex, visibleWords, firstGlobalWordIndex: first } = layout;
  return (
    <span className="proofreader-timeline-run">
      <ProofreadSegment
        segmentKey={`${layout.refKey}-timeline`}
        words={visibleWords}
        speaker={layout.speaker ?? ""}
        rowStart={layout.rowStart}
        rowEnd={layout.rowEnd}
        blockIndex={blockIndex}
        firstGlobalWordIndex={first}
        onWordsChange={(next) => layout.onWordsChange?.(next)}
        currentTime={layout.segmentCurrentTime ?? -1}
        playheadHighlightGlobalIndex={layout.playheadHighlightGlobalIndex}
        pinnedTokenIndexInBlock={layout.pinnedBlockIndex === blockIndex ? layout.pinnedTokenIndexInBlock : undefined}
        {...viewDecorationInputs(layout.shared)}
        timeSpaced
        peaks={layout.shared.peaks}
        onWordClick={layout.shared.onWordClick}
        onEnterSplit={layout.onEnterSplit}
        doubleSpacePlayPause={layout.shared.doubleSpacePlayPauseInEdit}
        isPlaying={layout.shared.isPlaying}
        play={layout.shared.play}
        pause={layout.shared.pause}
      />
    </span>
  );
}

function FlowLine({ layout, items, editable }: { layout: TimeLinearLayoutProps; items: ReturnType<typeof classifyRunsAndGaps>; editable: boolean }) {
  const { blockIndex, firstGlobalWordIndex: first } = layout;
  if (editable && layout.editing) return <BlockEditor layout={layout} />;
  let gapIndex = 0;
  return (
    <div className="flex flex-wrap items-center gap-x-2 gap-y-1">
      {items.map((item, position) => {
        if (item.kind === "gap") {
          return <TimelineGap key={`gap-${position}`} gap={item} gapIndex={gapIndex++} blockIndex={blockIndex} onWordClick={layout.shared.onWordClick} isPlaying={layout.shared.isPlaying} onEnterEditAtPointer={layout.onEnterEditAtPointer} />;
        }
        const local = item.firstGlobalIndex - first;
        const run = (handler: RunClickHandler) => (e: MouseEvent<HTMLElement>) => handler(e, item.words, item.firstGlobalIndex, e.currentTarget);
        return (
          <StaticWordRun
            key={`run-${position}`}
            className="proofreader-timeline-run cursor-text"
            words={item.words}
            firstGlobalWordIndex={item.firstGlobalIndex}
            paintLive={layout.paintLive}
            localActiveOffset={layout.playheadHighlightGlobalIndex !== undefined ? layout.playheadHighlightGlobalIndex - item.firstGlobalIndex : undefined}
            pinnedTokenIndexInBlock={layout.pinnedBlockIndex === blockIndex && layout.pinnedTokenIndexInBlock !== undefined ? layout.pinnedTokenIndexInBlock - local : undefined}
            {...viewDecorationInputs(layout.shared)}
            timeSpaced
            title="Click a word to seek while paused"
            onClick={run(layout.onRunClick)}
            onDoubleClick={run(layout.onRunDoubleClick)}
            onContextMenu={run(layout.onRunContextMenu)}
          />
        );
      })}
    </div>
  );
}


function TimelineRowView({ row, layout, words }: { row: TimelineRow; layout: TimeLinearLayoutProps; words: readonly EditorWord[] }) {
  const { blockIndex, firstGlobalWordIndex: first } = layout;
  const [crosshair, setCrosshair] = useState<number | null>(null);
  const strip = useRef<HTMLDivElement | null>(null);
  const span = row.endSec - row.startSec;
  const onlyGap = row.placements.length === 1 && row.placements[0].kind === "gap";
  const gap = onlyGap && row.placements[0].kind === "gap" ? row.placements[0].gap : undefined;
  const ctx = decorationContext(
    words,
    first,
    layout.playheadHighlightGlobalIndex !== undefined ? layout.playheadHighlightGlobalIndex - first : undefined,
    layout.pinnedBlockIndex === blockIndex ? layout.pinnedTokenIndexInBlock : undefined,
    layout.shared,
  );
  const selection = effectiveSelection(layout.shared.selection);
  const seekAt = (e: MouseEvent, t: number, word: string) =>
    layout.shared.onWordClick(e, t, t, { blockFirstWordStart: row.startSec, blockIndex, word, tokenIndexInBlock: -1 });
  const rowWords = row.placements.flatMap((p) => (p.kind === "word" ? [p.word] : []));

  return (
    <div className="proofreader-timeline-row-wrap mb-1 overflow-x-auto">
      <div
        ref={strip}
        className="relative"
        style={{ width: row.widthPx, height: ROW_HEIGHT_PX }}
        data-proofreader-timeline-row={row.rowIndex}
        data-proofreader-time-start={row.startSec}
        data-proofreader-time-end={row.endSec}
        data-proofreader-px-per-sec={row.pxPerSec}
        onPointerMove={(e) => setCrosshair(e.clientX - e.currentTarget.getBoundingClientRect().left)}
        onPointerLeave={() => setCrosshair(null)}
      >
        <button
          type="button"
          aria-label="Seek to time on timeline"
          className="proofreader-timeline-row__scrub-layer absolute inset-0"
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            if (layout.shared.isPlaying && layout.onEnterEditAtPointer) return layout.onEnterEditAtPointer(e.clientX, e.clientY);
            seekAt(e, timeAtPointer(e.clientX, e.currentTarget, row.startSec, row.endSec), "");
          }}
        />
        {crosshair !== null && <span className="proofreader-timeline-crosshair" style={{ left: crosshair }} aria-hidden />}
        {row.placements.map((p) => {
          if (p.kind === "gap") {
            return (
              <span key={`gap-${p.gapIndex}`} className="absolute top-0" style={{ left: 0 }}>
                <TimelineGap gap={p.gap} gapIndex={p.gapIndex} widthPx={p.widthPx} blockIndex={blockIndex} onWordClick={layout.shared.onWordClick} isPlaying={layout.shared.isPlaying} onEnterEditAtPointer={layout.onEnterEditAtPointer} />
              </span>
            );
          }
          const local = p.globalWordIndex - first;
          const flags = layout.paintLive ? wordFlags(ctx, local, selection) : NO_FLAGS;
          const style = styleTextToObject(DECORATION_STYLES[layout.paintLive ? decorationKind(flags, { hasTextSelection: false, seekFlashOn: !!layout.shared.seekFlashOn }) : "default"]);
          const handle = (handler: RunClickHandler) => (e: MouseEvent<HTMLElement>) => {
            e.stopPropagation();
            handler(e, [p.word], p.globalWordIndex, e.currentTarget);
          };
          return (
            <button
              key={p.globalWordIndex}
              type="button"
              className="proofreader-timeline-positioned-word absolute top-0 whitespace-nowrap"
              style={{ ...style, left: p.leftPx, zIndex: 1 + p.tokenIndexInRun }}
              data-proofreader-block-index={blockIndex}
              title={layout.shared.qaIssueSummariesByWordIndex?.get(p.globalWordIndex)}
              {...wordDataAttributes(flags, local, first)}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={handle(layout.onRunClick)}
              onDoubleClick={handle(layout.onRunDoubleClick)}
              onContextMenu={handle(layout.onRunContextMenu)}
            >
              {p.word.word}
            </button>
          );
        })}
      </div>
      <TimelineRuler kind={onlyGap ? "gap" : "run"} start={row.startSec} end={row.endSec} widthPx={row.widthPx} words={rowWords} vadKind={gap?.vadKind} onSeek={seekAt} />
      <div className="text-[10px] text-gray-500">
        {footerTime(row.startSec)} · {Number.isFinite(span) ? span.toFixed(1) : "—"}s span · {footerTime(row.endSec)}
      </div>
    </div>
  );
}

