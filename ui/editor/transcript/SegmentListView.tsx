// The time ruler and the list body of the view: the virtual rows, the playhead dot and the
// body's per-transcript components.
import { useCallback, useRef, useState } from "react";
import type { WordClick } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { PlayheadDot } from "../segments/PlayheadDot";
import type { RowShared } from "../segments/SegmentBlock";
import { type TranscriptBodyContext, TranscriptBodyExtras } from "./TranscriptBodyExtras";
import { VirtualSegmentList } from "./VirtualSegmentList";
import type { VirtualRows } from "./virtualRows";

export interface SegmentListViewProps {
  blocks: readonly EditorBlock[];
  words: readonly EditorWord[];
  shared: RowShared;
  liveTime: number;
  playheadBlock: number;
  highlight: number | undefined;
  pinned: WordClick | null;
  isHydrated(index: number): boolean;
  rows: VirtualRows;
  isPlaying: boolean;
  timeLinearLayoutEnabled: boolean;
  /** What the body's gesture components and the edit tour are given besides the body element. */
  bodyContext: Omit<TranscriptBodyContext, "transcriptBodyEl">;
  /** The body element, for the view's own listeners (scroll follow, the waveform link). */
  onBodyElement?(element: HTMLDivElement | null): void;
}

export function SegmentListView(props: SegmentListViewProps) {
  const { words, liveTime } = props;
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const [bodyEl, setBodyEl] = useState<HTMLDivElement | null>(null);
  const onBodyElement = props.onBodyElement;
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
      <div ref={setBody} className="proofreader-unified-transcript-body relative min-w-0 flex-1">
        <VirtualSegmentList
          blocks={props.blocks}
          words={words}
          shared={props.shared}
          liveTime={liveTime}
          playheadBlock={props.playheadBlock}
          highlight={props.highlight}
          pinned={props.pinned}
          isHydrated={props.isHydrated}
          bodyRef={bodyRef}
          rows={props.rows}
        />
        <PlayheadDot
          containerRef={bodyRef}
          words={words}
          currentTime={liveTime}
          highlightGlobalWordIndex={props.highlight}
          enabled={Number.isFinite(liveTime) && words.length > 0}
          globalWordMode
          timeLinearLayoutEnabled={props.timeLinearLayoutEnabled}
          isPlaying={props.isPlaying}
        />
        <TranscriptBodyExtras transcriptBodyEl={bodyEl} {...props.bodyContext} />
      </div>
    </div>
  );
}
