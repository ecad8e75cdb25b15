// One speaker block row: the toolbar, the renamable speaker prefix and the words, either as a
// live segment editor (hydrated) or as static spans that hydrate on the first interaction.
import { type CSSProperties, memo, type MouseEvent, useEffect, useMemo, useRef } from "react";
import type { PeaksLike } from "../../alignment/types";
import type { WordClick } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import { localIndexOfGlobal, wordIndexAtCharOffset } from "../document/textPositions";
import { type EditorWord, globalIndexOf, joinWords } from "../document/words";
import { caretOffsetFromPoint, type ClickPoint, clickIntent, PendingClick } from "./clickRules";
import { isCtrlHoverSelecting } from "./interactionGuards";
import { type OnWordClick, ProofreadSegment } from "./ProofreadSegment";
import { blockChannels, channelDotIndex, type RenameScope, renameRequestForBlock, type SpeakerRenameRequest } from "./rowModel";
import { useSegmentNavigation, useSegmentNavigationValue } from "./SegmentNavigation";
import { type ViewDecorationInputs, viewDecorationInputs } from "./segmentDecorations";
import { SegmentToolbar } from "./SegmentToolbar";
import { SpeakerPrefix } from "./SpeakerPrefix";
import { StaticWordRun } from "./StaticWordRun";

const STATIC_ROW_TOOLTIP =
  "Click to seek while paused · click while playing to edit · ⌘/Ctrl+click or double-click to edit · Space play/pause when not editing · Ctrl+hover to select words";
const ROW_SCROLL_MARGIN =
  "calc(var(--app-navbar-height, 64px) + var(--proofreader-sticky-height, 0px) + var(--proofreader-edit-mode-bar-height, 0px) + 12px)";

/** What every row of one list shares; the list keeps it stable so playback re-renders only live rows. */
export interface RowShared extends ViewDecorationInputs {
  allWords: readonly EditorWord[];
  isPlaying: boolean;
  play(origin: string): void;
  pause(origin: string): void;
  seek(time: number, origin: string): void;
  setPlaybackAnchor(time: number | null | undefined, origin: string): void;
  peaks?: PeaksLike | null;
  channelLabels?: readonly (string | undefined)[];
  playheadChannelHint?: number | null;
  hideSegmentToolbar?: boolean;
  doubleSpacePlayPauseInEdit?: boolean;
  renameSuggestions?: readonly string[];
  onWordClick: OnWordClick;
  onSpeakerRenameFromTranscript?(request: SpeakerRenameRequest): void;
  onSplitAtCursor?(time: number): void;
  onMergeWithNext?(paragraphStartSec: number): void;
  onEnterSplitAtCaret?(blockIndex: number, split: { bodyText: string; caretCharOffset: number }): void;
  spliceBlockWords(block: EditorBlock, words: EditorWord[]): void;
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
      onSplit={shared.onSplitAtCursor && split !== undefined && Number.isFinite(split) ? () => shared.onSplitAtCursor?.(split) : undefined}
      onMerge={shared.onMergeWithNext ? () => shared.onMergeWithNext?.(block.paragraphStartSec) : undefined}
      onSpeaker={shared.onOpenLiveSpeakerPicker && playheadInside ? () => shared.onOpenLiveSpeakerPicker?.(blockIndex) : undefined}
    />
  );

  const rootProps = {
    ref: (el: HTMLDivElement | null) => shared.segmentRootRef?.(blockIndex, el),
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
        {toolbar}
        <div className="proofreader-segment-paragraph">
          {prefix}
          {noWords ? (
            <span className="text-gray-400">No words in this segment.</span>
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
        </div>
      </div>
    );
  }

  const paintLive = liveTime >= 0 || pinnedToken !== undefined;
  return (
    <div
      {...rootProps}
      data-proofreader-static-segment="true"
      className={`proofreader-segment-anchor group rounded-md px-2 py-1 ${blockIndex > 0 ? "mt-3" : ""}`}
      style={{ ...rootProps.style, ...(paintLive ? {} : { contentVisibility: "auto", containIntrinsicSize: "auto 7rem" }) }}
    >
      {toolbar}
      <div className="proofreader-segment-paragraph">
        {prefix}
        {noWords ? (
          <span className="text-gray-400">No words in this segment.</span>
        ) : (
          <StaticRunWords {...props} paintLive={paintLive} pinnedToken={pinnedToken} />
        )}
      </div>
    </div>
  );
});

/** The static row's words with the click rules of a word run. */
function StaticRunWords(props: SegmentBlockProps & { paintLive: boolean; pinnedToken?: number }) {
  const { shared, block, blockIndex } = props;
  const navigation = useSegmentNavigation();
  const pending = useMemo(() => new PendingClick(), []);
  const runRef = useRef<HTMLSpanElement | null>(null);
  useEffect(() => () => pending.cancel(), [pending]);
  const clicks = useRunClicks({ runRef, pending, words: block.visibleWords, runFirstGlobalIndex: props.firstGlobalWordIndex, shared, block, blockIndex, navigation });
  const highlight = props.playheadHighlightGlobalIndex;
  return (
    <StaticWordRun
      runRef={runRef}
      words={block.visibleWords}
      firstGlobalWordIndex={props.firstGlobalWordIndex}
      paintLive={props.paintLive}
      localActiveOffset={typeof highlight === "number" ? localIndexOfGlobal(props.firstGlobalWordIndex, block.visibleWords.length, highlight) : undefined}
      pinnedTokenIndexInBlock={props.pinnedToken}
      {...viewDecorationInputs(shared)}
      title={STATIC_ROW_TOOLTIP}
      className="cursor-text"
      {...clicks}
    />
  );
}

interface RunClickInput {
  runRef: { current: HTMLElement | null };
  pending: PendingClick;
  words: readonly EditorWord[];
  runFirstGlobalIndex: number;
  shared: RowShared;
  block: EditorBlock;
  blockIndex: number;
  navigation: ReturnType<typeof useSegmentNavigation>;
}

/** The click rules applied to a run of static words; every resolved click first hydrates the row. */
function useRunClicks(input: RunClickInput) {
  const ref = useRef(input);
  ref.current = input;
  const point = (e: MouseEvent): ClickPoint => ({ x: e.clientX, y: e.clientY });
  const offsetAt = (at: ClickPoint, text: string): number => {
    const el = ref.current.runRef.current;
    if (!el) return 0;
    const fromCaret = caretOffsetFromPoint(el, at.x, at.y);
    if (fromCaret !== undefined) return fromCaret;
    const box = el.getBoundingClientRect();
    return box.width > 0 ? Math.round(((at.x - box.left) / box.width) * text.length) : 0;
  };
  /** The run's offset in the block's text goes with the point, for the editor that replaces the run. */
  const editPoint = (at: ClickPoint, offset: number): ClickPoint => {
    const { words, block } = ref.current;
    if (words === block.visibleWords) return { ...at, charOffset: offset };
    return at;
  };
  const edit = (at: ClickPoint) => {
    const { shared, blockIndex, navigation } = ref.current;
    const point = editPoint(at, offsetAt(at, joinWords(ref.current.words)));
    shared.onRequestHydrate(blockIndex);
    navigation?.requestEdit(blockIndex, point);
  };
  return {
    onClick(e: MouseEvent) {
      const { navigation, blockIndex, pending } = ref.current;
      if (isCtrlHoverSelecting()) return;
      const at = point(e);
      if (e.metaKey || e.ctrlKey) return edit(at);
      if (navigation?.editingBlockIndex === blockIndex) return;
      const event = { clientX: e.clientX, clientY: e.clientY };
      const text = joinWords(ref.current.words);
      const offset = offsetAt(at, text);
      pending.press(at, () => {
        const { shared, words, block, runFirstGlobalIndex } = ref.current;
        shared.onRequestHydrate(blockIndex);
        const intent = clickIntent({ editingThisBlock: navigation?.editingBlockIndex === blockIndex, withModifier: false, isPlaying: shared.isPlaying });
        if (intent === "edit") navigation?.requestEdit(blockIndex, editPoint(at, offset));
        if (intent !== "seek" || words.length === 0) return;
        const i = Math.min(words.length - 1, wordIndexAtCharOffset(text, offset));
        const firstOfBlock = globalIndexOf(shared.allWords, block.visibleWords[0]) ?? runFirstGlobalIndex;
        const tokenIndexInBlock = runFirstGlobalIndex - firstOfBlock + i;
        shared.onWordClick(event, words[i].start, words[i].end, { blockFirstWordStart: block.rowStart, blockIndex, word: words[i].word, tokenIndexInBlock });
      });
    },
    onDoubleClick(e: MouseEvent) {
      if (isCtrlHoverSelecting()) return;
      ref.current.pending.cancel();
      edit(point(e));
    },
    onContextMenu(e: MouseEvent) {
      if (!e.ctrlKey) return;
      e.preventDefault();
      edit(point(e));
    },
  };
}
