// The speaker block rows of a transcript as one plain list (no virtualisation yet): the blocks,
// the playhead row, the hydration window, the live painting window, and the commits of the rows'
// edits through the edit history.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PeaksLike } from "../../alignment/types";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { globalWordIndexFromClick, playbackPreludeStart } from "../audio/audioSync";
import { commitWordsEditOrApply } from "../document/commit";
import { handoffDescription, moveDescription, moveSelectionToAdjacentSpeaker, previousSpeakerLabel, replaceVisibleRun, speakerHandoffAtCaret } from "../document/editOperations";
import { blockFirstGlobalIndex, buildEditorBlocks, buildSpeakerParagraphs, type EditorBlock } from "../document/paragraphs";
import { cleanSpeaker, type ChannelLabelEntry, speakerSuggestions } from "../document/speakerLabels";
import { activeWordIndexAt } from "../document/textPositions";
import type { EditorWord } from "../document/words";
import { afterSpeakerHandoff } from "../gestures/afterSpeakerHandoff";
import type { MoveSelectionRequest } from "../gestures/SpeakerDragMove";
import { TranscriptGestures } from "../gestures/TranscriptGestures";
import type { TimeSpan } from "../timeline/timelineModel";
import { DoubleSpacePromptHost } from "./DoubleSpacePrompt";
import { wordClicksSuppressed } from "./interactionGuards";
import { PlayheadDot } from "./PlayheadDot";
import type { OnWordClick } from "./ProofreadSegment";
import { blockIndexAtTime } from "./positions";
import { highlightIndexForRow, liveTimeForRow, type SpeakerRenameRequest } from "./rowModel";
import { type RowShared, SegmentBlock } from "./SegmentBlock";
import { SegmentNavigationProvider, useSegmentNavigation, useSegmentNavigationValue } from "./SegmentNavigation";
import { clearTextSelectionReader, notifyTextSelectionChanged, publishTextSelectionReader, selectionToWords } from "./textSelectionRegistry";
import { useSegmentHydration } from "./useSegmentHydration";
import { useThrottledPlayheadTime } from "./useThrottledPlayheadTime";

export interface SegmentRowListProps {
  words: readonly EditorWord[];
  channelConfig?: readonly ChannelLabelEntry[] | null;
  /** Applies a committed list when no edit history is mounted (as a rule an immediate save). */
  applyWords(words: EditorWord[]): unknown;
  onSpeakerRenameFromTranscript?(request: SpeakerRenameRequest): void;
  listenTrailEnabled?: boolean;
  doubleSpacePlayPause?: boolean;
  timeLinearLayout?: boolean;
  speechSegments?: readonly TimeSpan[];
  silencePeriods?: readonly TimeSpan[];
  peaks?: PeaksLike | null;
  /** Start the editing tour by itself (once per page life, until completed). */
  editTourAutoStart?: boolean;
}

export function SegmentRowList(props: SegmentRowListProps) {
  const paragraphs = useMemo(() => buildSpeakerParagraphs(props.words, props.channelConfig), [props.words, props.channelConfig]);
  const blocks = useMemo(() => buildEditorBlocks(paragraphs), [paragraphs]);
  if (blocks.length === 0) return <p className="text-sm text-gray-400">No words in this transcript.</p>;
  return (
    <SegmentNavigationProvider blockCount={blocks.length}>
      <DoubleSpacePromptHost>
        <Rows {...props} paragraphs={paragraphs} blocks={blocks} />
      </DoubleSpacePromptHost>
    </SegmentNavigationProvider>
  );
}

function Rows(props: SegmentRowListProps & { paragraphs: ReturnType<typeof buildSpeakerParagraphs>; blocks: EditorBlock[] }) {
  const { words, blocks, paragraphs } = props;
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation()!;
  const liveTime = useThrottledPlayheadTime();
  const activeBlock = useSegmentNavigationValue((s) => s.activeBlockIndex, null);
  const editingBlock = useSegmentNavigationValue((s) => s.editingBlockIndex, null);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [bodyEl, setBodyEl] = useState<HTMLDivElement | null>(null);

  const playheadBlock = blockIndexAtTime(blocks, liveTime);
  const pinned = sync.pinnedWordClick;
  const highlight = useMemo(() => {
    const fromPin = globalWordIndexFromClick(words, blocks, pinned);
    return fromPin ?? activeWordIndexAt(words, liveTime);
  }, [words, blocks, pinned, liveTime]);
  const hydration = useSegmentHydration(blocks.length, playheadBlock, activeBlock, editingBlock);
  useEffect(() => {
    navigation.registerHydrationRequester(hydration.requestHydration);
    return () => navigation.registerHydrationRequester(null);
  }, [navigation, hydration.requestHydration]);

  const latest = useRef({ words, blocks, paragraphs, applyWords: props.applyWords, setSelection: sync.setSelection });
  latest.current = { words, blocks, paragraphs, applyWords: props.applyWords, setSelection: sync.setSelection };

  // the transcript's text selection for the page's selection actions
  useEffect(() => {
    const reader = () => (containerRef.current ? selectionToWords(containerRef.current, latest.current.words) : undefined);
    publishTextSelectionReader(reader, blocks);
    document.addEventListener("selectionchange", notifyTextSelectionChanged);
    return () => {
      document.removeEventListener("selectionchange", notifyTextSelectionChanged);
      clearTextSelectionReader(reader);
    };
  }, [blocks]);

  const onWordClick = useCallback<OnWordClick>(
    (_event, start, end, details) => {
      if (wordClicksSuppressed()) return;
      sync.seek(playbackPreludeStart(start), "word-click");
      sync.recordWordClick({ word: details.word, start, end, blockIndex: details.blockIndex, tokenIndexInBlock: details.tokenIndexInBlock });
    },
    [sync],
  );
  const spliceBlockWords = useCallback((block: EditorBlock, next: EditorWord[]) => {
    const { words: all, blocks: list, applyWords } = latest.current;
    const merged = replaceVisibleRun(all, block.visibleWords, next);
    if (!merged) return;
    const description = `Edited segment · ${cleanSpeaker(block.speaker) || "segment"}`;
    commitWordsEditOrApply(merged, { editType: "TEXT_CORRECTION", description, meta: { anchorSec: block.rowStart, blockIndex: list.indexOf(block) } }, applyWords);
  }, []);
  const onEnterSplitAtCaret = useCallback(
    (blockIndex: number, split: { bodyText: string; caretCharOffset: number }) => {
      const { words: all, blocks: list, paragraphs: paras, applyWords, setSelection } = latest.current;
      const block = list[blockIndex];
      if (!block) return;
      const handoff = speakerHandoffAtCaret({
        allWords: all,
        blockVisibleWords: block.visibleWords,
        blockIndex,
        ...split,
        previousSpeakerLabel: previousSpeakerLabel(paras, block.rowStart),
      });
      if (!handoff) return;
      commitWordsEditOrApply(handoff.nextWords, { editType: "SEGMENT_SPLIT", description: handoffDescription(handoff), meta: { anchorSec: handoff.handoffWordStartSec, blockIndex } }, applyWords);
      setSelection(null, "text");
      afterSpeakerHandoff(navigation, handoff, { focusBlock: true });
    },
    [navigation],
  );
  const previousSpeakerForBlock = useCallback((blockIndex: number) => {
    const { blocks: list, paragraphs: paras } = latest.current;
    return previousSpeakerLabel(paras, list[blockIndex]?.rowStart ?? 0);
  }, []);
  const onMoveSelectionToAdjacentSpeaker = useCallback(
    (request: MoveSelectionRequest) => {
      const { words: all, blocks: list, applyWords, setSelection } = latest.current;
      const next = moveSelectionToAdjacentSpeaker({ allWords: all, sourceBlockIndex: request.blockIndex, editorBlocks: list, ...request });
      const target = list[request.blockIndex + (request.direction === "up" ? -1 : 1)];
      if (!next || !target) return;
      const count = request.endTokenInBlock - request.startTokenInBlock + 1;
      const anchorSec = list[request.blockIndex]?.visibleWords[request.startTokenInBlock]?.start;
      commitWordsEditOrApply(
        next,
        { editType: "SPEAKER_ASSIGNMENT", description: moveDescription(count, target), meta: { blockIndex: request.blockIndex, tokenIndex: request.startTokenInBlock, anchorSec } },
        applyWords,
      );
      setSelection(null, "speaker-drag");
      navigation.exitEdit();
    },
    [navigation],
  );

  const channelLabels = useMemo(() => {
    const out: (string | undefined)[] = [];
    for (const c of props.channelConfig ?? []) out[c.index] = c.label?.trim() || undefined;
    return out;
  }, [props.channelConfig]);
  const renameSuggestions = useMemo(() => speakerSuggestions({ words, speakerParagraphs: paragraphs, channelLabels }), [words, paragraphs, channelLabels]);

  const shared: RowShared = useMemo(
    () => ({
      allWords: words,
      isPlaying: sync.isPlaying,
      play: sync.play,
      pause: sync.pause,
      seek: sync.seek,
      setPlaybackAnchor: sync.setPlaybackAnchor,
      peaks: props.peaks,
      channelLabels,
      listenTrailEnabled: props.listenTrailEnabled,
      jumpOriginTime: sync.jumpOriginTime,
      selection: sync.selection,
      doubleSpacePlayPauseInEdit: props.doubleSpacePlayPause,
      timeLinearLayoutEnabled: props.timeLinearLayout,
      speechSegments: props.speechSegments,
      silencePeriods: props.silencePeriods,
      renameSuggestions,
      onWordClick,
      onSpeakerRenameFromTranscript: props.onSpeakerRenameFromTranscript,
      onEnterSplitAtCaret,
      spliceBlockWords,
      onRequestHydrate: hydration.requestHydration,
      segmentRootRef: hydration.registerSegmentElement,
    }),
    [words, sync, props.peaks, channelLabels, props.listenTrailEnabled, props.doubleSpacePlayPause, props.timeLinearLayout, props.speechSegments, props.silencePeriods, renameSuggestions, onWordClick, props.onSpeakerRenameFromTranscript, onEnterSplitAtCaret, spliceBlockWords, hydration.requestHydration, hydration.registerSegmentElement],
  );

  return (
    <div
      ref={(el) => {
        containerRef.current = el;
        setBodyEl(el);
      }}
      data-proofreader-unified-transcript="true"
      className="proofreader-unified-transcript-body relative"
    >
      {blocks.map((block, i) => {
        const live = liveTimeForRow(i, playheadBlock, liveTime);
        const rowHighlight = highlightIndexForRow(i, playheadBlock, highlight, pinned);
        return (
          <SegmentBlock
            key={block.refKey}
            shared={shared}
            block={block}
            blockIndex={i}
            firstGlobalWordIndex={blockFirstGlobalIndex(words, block)}
            nextBlockSpeaker={blocks[i + 1]?.speaker}
            segmentCurrentTime={live}
            playheadHighlightGlobalIndex={rowHighlight}
            pinnedWordClick={pinned?.blockIndex === i ? pinned : null}
            isHydrated={hydration.isHydrated(i)}
            splitCurrentTime={i === playheadBlock ? liveTime : undefined}
          />
        );
      })}
      <PlayheadDot
        containerRef={containerRef}
        words={words}
        currentTime={liveTime}
        highlightGlobalWordIndex={highlight}
        globalWordMode
        timeLinearLayoutEnabled={props.timeLinearLayout}
        isPlaying={sync.isPlaying}
      />
      <TranscriptGestures
        transcriptBodyEl={bodyEl}
        words={words}
        editorBlocks={blocks}
        onMoveSelectionToAdjacentSpeaker={onMoveSelectionToAdjacentSpeaker}
        previousSpeakerForBlock={previousSpeakerForBlock}
        editTourAutoStart={props.editTourAutoStart}
      />
    </div>
  );
}
