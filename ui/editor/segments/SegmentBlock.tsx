// One speaker block row: the toolbar, the renamable speaker prefix and the words, either as a
// live segment editor (hydrated) or as static spans that hydrate on the first interaction.
import { type CSSProperties, memo, type MouseEvent, type ReactNode, useCallback, useMemo } from "react";
import type { WordClick } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import { localIndexOfGlobal } from "../document/textPositions";
import type { EditorWord } from "../document/words";
import { ProofreadSegment } from "./ProofreadSegment";
import { type RunClickHandler, useRunClicks } from "./runClicks";
import { blockChannels, channelDotIndex, type RenameScope, renameRequestForBlock, type SpeakerRenameRequest } from "./rowModel";
import { useSegmentNavigation, useSegmentNavigationValue } from "./SegmentNavigation";
import { viewDecorationInputs } from "./decoration";
import { SegmentToolbar } from "./SegmentToolbar";
import { type TimelineShared, TimeLinearLayout, type TimeLinearLayoutProps } from "../timeline/TimeLinearLayout";
import { SpeakerPrefix } from "./SpeakerPrefix";
import { StaticWordRun } from "./StaticWordRun";
import { keyHint } from "../../common/appleKeys";

const STATIC_ROW_TOOLTIP =
  keyHint("Click to seek while paused · click while playing to edit · ⌘/Ctrl+click or double-click to edit · Space play/pause when not editing · Ctrl+hover to select words");
const ROW_SCROLL_MARGIN =
  "calc(var(--app-navbar-height, 64px) + var(--proofreader-sticky-height, 0px) + var(--proofreader-edit-mode-bar-height, 0px) + 12px)";

/** What every row of one list shares; the list keeps it stable so playback re-renders only live rows. */
export interface RowShared extends TimelineShared {
  allWords: readonly EditorWord[];
  seek(time: number, origin: string): void;
  setPlaybackAnchor(time: number | null | undefined, origin: string): void;
  channelLabels?: readonly (string | undefined)[];
  playheadChannelHint?: number | null;
  hideSegmentToolbar?: boolean;
  timeLinearLayoutEnabled?: boolean;
  renameSuggestions?: readonly string[];
  onSpeakerRenameFromTranscript?(request: SpeakerRenameRequest): void;
  /** Splits this row's block at the time (the row knows its block; blocks of overlapping speakers share times). */
  onSplitAtCursor?(time: number, blockIndex: number): void;
  onMergeWithNext?(blockIndex: number): void;
  onEnterSplitAtCaret?(blockIndex: number, split: { bodyText: string; caretCharOffset: number }): void;
  spliceBlockWords(block: EditorBlock, words: EditorWord[]): void;
  /** The block's words as typed, before their commit (journalled against a crash). */
  journalBlockWords(block: EditorBlock, words: EditorWord[]): void;
  onRequestHydrate(blockIndex: number): void;
  segmentRootRef?(blockIndex: number, element: Element | null): void;
  onOpenLiveSpeakerPicker?(blockIndex: number): void;
}

export interface SegmentBlockProps {
  shared: RowShared;
  block: EditorBlock;
  blockIndex: number;
  firstGlobalWordIndex: number;
  nextBlockSpeaker?: string;
  segmentCurrentTime: number;
  playheadHighlightGlobalIndex?: number;
  pinnedWordClick: WordClick | null;
  isHydrated: boolean;
  splitCurrentTime?: number;
}

const JUMP_ORIGIN = "text";

export const SegmentBlock = memo(function SegmentBlock(props: SegmentBlockProps) {
  const { shared, block, blockIndex } = props;
  const navigation = useSegmentNavigation();
  const editing = useSegmentNavigationValue((s) => s.editingBlockIndex === blockIndex, false);
  const active = useSegmentNavigationValue((s) => s.activeBlockIndex === blockIndex, false);
  const rename = useSegmentNavigationValue((s) => (s.pendingSpeakerRename?.blockIndex === blockIndex ? s.pendingSpeakerRename : null), null);
  const channels = useMemo(() => blockChannels(block.visibleWords), [block.visibleWords]);
  const liveTime = props.segmentCurrentTime;
  const dot = channelDotIndex(channels, { playheadChannelHint: shared.playheadChannelHint, liveTime, rowStart: block.rowStart, rowEnd: block.rowEnd });
  const pinnedToken = props.pinnedWordClick?.blockIndex === blockIndex ? props.pinnedWordClick.tokenIndexInBlock : undefined;
  const playheadInside = liveTime >= 0 && liveTime >= block.rowStart - 0.001 && liveTime <= block.rowEnd + 0.001;

  const onRename = shared.onSpeakerRenameFromTranscript
    ? (r: { newLabel: string; scope: RenameScope }) => {
        const request = renameRequestForBlock(shared.allWords, block, r);
        if (request) shared.onSpeakerRenameFromTranscript?.(request);
      }
    : undefined;
  const prefix = (
    <SpeakerPrefix
      speaker={block.speaker}
      uniformChannel={channels.uniform}
      suggestions={shared.renameSuggestions}
      onRename={onRename}
      autoOpenRename={!!rename}
      suggestedLabel={rename?.suggestedLabel}
      onDismissRename={rename ? () => navigation?.clearSpeakerRename() : undefined}
    />
  );
  const split = props.splitCurrentTime;
  const toolbar = (
    <SegmentToolbar
      channelDotIndex={dot}
      channelLabel={dot >= 0 ? shared.channelLabels?.[dot] : undefined}
      hideSegmentToolbar={shared.hideSegmentToolbar || !props.isHydrated}
      canMergeNext={props.nextBlockSpeaker !== undefined && props.nextBlockSpeaker === block.speaker}
      onJump={() => {
        shared.setPlaybackAnchor(block.rowStart, JUMP_ORIGIN);
        shared.seek(Math.max(0, block.rowStart - 0.2), JUMP_ORIGIN);
      }}
      onSplit={shared.onSplitAtCursor && split !== undefined && Number.isFinite(split) ? () => shared.onSplitAtCursor?.(split, blockIndex) : undefined}
      onMerge={shared.onMergeWithNext ? () => shared.onMergeWithNext?.(blockIndex) : undefined}
      onSpeaker={shared.onOpenLiveSpeakerPicker && playheadInside ? () => shared.onOpenLiveSpeakerPicker?.(blockIndex) : undefined}
    />
  );

  // one ref for the row's life: a new one each render would detach and re-attach the row's
  // viewport observers on every re-render
  const registerRoot = shared.segmentRootRef;
  const rootRef = useCallback((el: HTMLDivElement | null) => registerRoot?.(blockIndex, el), [registerRoot, blockIndex]);
  const rootProps = {
    ref: rootRef,
    "data-proofreader-block-index": blockIndex,
    "data-row-start": block.rowStart,
    "data-row-end": block.rowEnd,
    "data-proofreader-editing": editing ? "true" : undefined,
    style: { scrollMarginTop: ROW_SCROLL_MARGIN } as CSSProperties,
  };
  const noWords = block.visibleWords.length === 0;

  if (props.isHydrated) {
    return (
      <div
        {...rootProps}
        className={`proofreader-segment-anchor group rounded-md px-2 py-1 ${blockIndex > 0 ? "mt-3" : ""} ${active ? "ring-1 ring-sky-500/30" : ""}`}
      >
        <RowBody toolbar={toolbar} prefix={prefix} noWords={noWords}>
          {shared.timeLinearLayoutEnabled ? (
            <RowTimeline
              {...props}
              staticMode={false}
              editing={editing}
              paintLive={liveTime >= 0}
              pinnedToken={pinnedToken}
              onWordsChange={(words) => shared.spliceBlockWords(block, words)}
              onEnterSplit={shared.onEnterSplitAtCaret ? (s) => shared.onEnterSplitAtCaret?.(blockIndex, s) : undefined}
            />
          ) : (
            <ProofreadSegment
              segmentKey={block.refKey}
              className="inline"
              words={block.visibleWords}
              speaker={block.speaker}
              rowStart={block.rowStart}
              rowEnd={block.rowEnd}
              blockIndex={blockIndex}
              firstGlobalWordIndex={props.firstGlobalWordIndex}
              onWordsChange={(words) => shared.spliceBlockWords(block, words)}
              onProvisionalWords={(words) => shared.journalBlockWords(block, words)}
              currentTime={liveTime}
              playheadHighlightGlobalIndex={props.playheadHighlightGlobalIndex}
              pinnedTokenIndexInBlock={pinnedToken}
              {...viewDecorationInputs(shared)}
              peaks={shared.peaks}
              onWordClick={shared.onWordClick}
              onEnterSplit={shared.onEnterSplitAtCaret ? (s) => shared.onEnterSplitAtCaret?.(blockIndex, s) : undefined}
              doubleSpacePlayPause={shared.doubleSpacePlayPauseInEdit}
              isPlaying={shared.isPlaying}
              play={shared.play}
              pause={shared.pause}
            />
          )}
        </RowBody>
      </div>
    );
  }

  const paintLive = liveTime >= 0 || pinnedToken !== undefined;
  // no lazy layout (content-visibility) here: the virtual list measures every mounted row as laid out
  return (
    <div
      {...rootProps}
      data-proofreader-static-segment="true"
      className={`proofreader-segment-anchor group rounded-md px-2 py-1 ${blockIndex > 0 ? "mt-3" : ""}`}
    >
      <RowBody toolbar={toolbar} prefix={prefix} noWords={noWords}>
        {shared.timeLinearLayoutEnabled ? (
          <RowTimeline {...props} staticMode paintLive={paintLive} pinnedToken={pinnedToken} />
        ) : (
          <StaticRunWords {...props} paintLive={paintLive} pinnedToken={pinnedToken} />
        )}
      </RowBody>
    </div>
  );
});

/** Toolbar, then the paragraph of prefix and words; a block without words says so and keeps its prefix. */
function RowBody({ toolbar, prefix, noWords, children }: { toolbar: ReactNode; prefix: ReactNode; noWords: boolean; children: ReactNode }) {
  return (
    <>
      {toolbar}
      <div className="proofreader-segment-paragraph">
        {prefix}
        {noWords ? <span className="text-gray-400">No words in this segment.</span> : children}
      </div>
    </>
  );
}

/** The static row's words with the click rules of a word run. */
function StaticRunWords(props: SegmentBlockProps & { paintLive: boolean; pinnedToken?: number }) {
  const { shared, block, blockIndex } = props;
  const navigation = useSegmentNavigation();
  const clicks = useRunClicks({ shared, block, blockIndex, blockFirstGlobalIndex: props.firstGlobalWordIndex, navigation });
  const run = (handler: RunClickHandler) => (e: MouseEvent<HTMLElement>) => handler(e, block.visibleWords, props.firstGlobalWordIndex, e.currentTarget);
  const highlight = props.playheadHighlightGlobalIndex;
  return (
    <StaticWordRun
      words={block.visibleWords}
      firstGlobalWordIndex={props.firstGlobalWordIndex}
      paintLive={props.paintLive}
      localActiveOffset={typeof highlight === "number" ? localIndexOfGlobal(props.firstGlobalWordIndex, block.visibleWords.length, highlight) : undefined}
      pinnedTokenIndexInBlock={props.pinnedToken}
      {...viewDecorationInputs(shared)}
      title={STATIC_ROW_TOOLTIP}
      className="cursor-text"
      onClick={run(clicks.click)}
      onDoubleClick={run(clicks.doubleClick)}
      onContextMenu={run(clicks.contextMenu)}
    />
  );
}

/** The row's words in the time-linear layout, static or with a segment editor per run. */
function RowTimeline(
  props: SegmentBlockProps &
    Pick<TimeLinearLayoutProps, "staticMode" | "editing" | "paintLive" | "onWordsChange" | "onEnterSplit"> & { pinnedToken?: number },
) {
  const { shared, block, blockIndex } = props;
  const navigation = useSegmentNavigation();
  const clicks = useRunClicks({ shared, block, blockIndex, blockFirstGlobalIndex: props.firstGlobalWordIndex, navigation });
  return (
    <TimeLinearLayout
      shared={shared}
      blockIndex={blockIndex}
      visibleWords={block.visibleWords}
      firstGlobalWordIndex={props.firstGlobalWordIndex}
      rowStart={block.rowStart}
      rowEnd={block.rowEnd}
      staticMode={props.staticMode}
      editing={props.editing}
      paintLive={props.paintLive}
      playheadHighlightGlobalIndex={props.playheadHighlightGlobalIndex}
      pinnedBlockIndex={props.pinnedToken !== undefined ? blockIndex : undefined}
      pinnedTokenIndexInBlock={props.pinnedToken}
      onRunClick={clicks.click}
      onRunDoubleClick={clicks.doubleClick}
      onRunContextMenu={clicks.contextMenu}
      onEnterEditAtPointer={(x, y) => {
        shared.onRequestHydrate(blockIndex);
        navigation?.requestEdit(blockIndex, { x, y });
      }}
      refKey={block.refKey}
      speaker={block.speaker}
      segmentCurrentTime={props.segmentCurrentTime}
      onWordsChange={props.onWordsChange}
      onEnterSplit={props.onEnterSplit}
    />
  );
}
