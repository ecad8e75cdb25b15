// The time ruler and the list body of the view: the virtual rows, the playhead dot and the
// body's per-transcript components.
import { useCallback, useRef, useState } from "react";
import { PlayheadDot } from "../segments/PlayheadDot";
import { TimeRuler, type TimeRulerProps } from "./TimeRuler";
import { type TranscriptBodyContext, TranscriptBodyExtras } from "./TranscriptBodyExtras";
import { type RowsInput, VirtualSegmentList } from "./VirtualSegmentList";

export interface SegmentListViewProps extends RowsInput {
  isPlaying: boolean;
  timeLinearLayoutEnabled: boolean;
  /** What the body's gesture components and the edit tour are given besides the body element. */
  bodyContext: Omit<TranscriptBodyContext, "transcriptBodyEl">;
  /** The body element, for the view's own listeners (scroll follow, the waveform link). */
  onBodyElement?(element: HTMLDivElement | null): void;
  /** The ruler's own inputs; no ruler with the time-linear layout. */
  ruler: Omit<TimeRulerProps, "blocks" | "rows" | "bodyRef" | "liveTime" | "playheadBlock">;
}

export function SegmentListView(props: SegmentListViewProps) {
  const { isPlaying, timeLinearLayoutEnabled, bodyContext, onBodyElement, ruler, ...rowsInput } = props;
  const { words, liveTime } = rowsInput;
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const [bodyEl, setBodyEl] = useState<HTMLDivElement | null>(null);
  const setBody = useCallback(
    (element: HTMLDivElement | null) => {
      bodyRef.current = element;
      setBodyEl(element);
      onBodyElement?.(element);
    },
    [onBodyElement],
  );
  return (
    <div data-proofreader-unified-transcript="true" className="flex items-start gap-2">
      {!timeLinearLayoutEnabled && (
        <TimeRuler {...ruler} blocks={rowsInput.blocks} rows={rowsInput.rows} bodyRef={bodyRef} liveTime={liveTime} playheadBlock={rowsInput.playheadBlock} />
      )}
      <div ref={setBody} className="proofreader-unified-transcript-body relative min-w-0 flex-1">
        <VirtualSegmentList {...rowsInput} bodyRef={bodyRef} />
        <PlayheadDot
          containerRef={bodyRef}
          words={words}
          currentTime={liveTime}
          highlightGlobalWordIndex={rowsInput.highlight}
          enabled={Number.isFinite(liveTime) && words.length > 0}
          globalWordMode
          timeLinearLayoutEnabled={timeLinearLayoutEnabled}
          isPlaying={isPlaying}
        />
        <TranscriptBodyExtras transcriptBodyEl={bodyEl} {...bodyContext} />
      </div>
    </div>
  );
}
