// The editor's main surface: the whole transcript as virtualised speaker block rows with the time
// ruler, the structural commits (splice, move to the neighbouring speaker, caret split, paragraph
// split and merge), the selection reader, and the machinery that keeps view, playhead and
// waveform in step, the word highlights of the high-severity review issues, and the word timing
// card while word timings are on.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PeaksLike } from "../../alignment/types";
import { createFrameSampler } from "../../common/perfTrace";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { globalWordIndexFromClick, type TimeRange } from "../audio/audioSync";
import { useTimeRangeMenuRequest } from "../contextMenu/TranscriptContextMenu";
import type { CommitWordsEdit, WordsEdit } from "../document/commit";
import { BlockKeys, buildEditorBlocks, type EditorBlock, type SpeakerParagraph } from "../document/paragraphs";
import { speakerSuggestions } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";
import type { PipelineDiagnostics } from "../review/stepReaders";
import type { ProvenanceOptions } from "../review/wordTiming";
import { WordTimingHud } from "../review/WordTimingHud";
import { afterSpeakerHandoff } from "../gestures/afterSpeakerHandoff";
import type { TimeSpan } from "../timeline/timelineModel";
import { DoubleSpacePromptHost } from "../segments/DoubleSpacePrompt";
import { wordClicksSuppressed } from "../segments/interactionGuards";
import type { OnWordClick } from "../segments/ProofreadSegment";
import { blockIndexAtTime } from "../segments/positions";
import { type RenameScope, renameRequestForBlock, type SpeakerRenameRequest } from "../segments/rowModel";
import type { RowShared } from "../segments/SegmentBlock";
import { SegmentNavigationProvider, useSegmentNavigation, useSegmentNavigationValue } from "../segments/SegmentNavigation";
import { useSegmentHydration } from "../segments/useSegmentHydration";
import { usePlayheadWordIndex } from "../segments/usePlayheadWordIndex";
import { useThrottledPlayheadTime } from "../segments/useThrottledPlayheadTime";
import { EditModeBar } from "./EditModeBar";
import { SegmentListView } from "./SegmentListView";
import { SpeakerPickerDialog } from "./SpeakerPickerDialog";
import { viewReviewDecorations } from "./reviewDecorations";
import { pickerBlockAtTime, pickerModel } from "./speakerPicker";
import { useListenTrail } from "./useListenTrail";
import { useScrollFollow } from "./useScrollFollow";
import { useSelectionReader } from "./useSelectionReader";
import { useViewKeys } from "./useViewKeys";
import { useWaveformLink } from "./useWaveformLink";
import {
  caretSplitEdit,
  mergeWithNextEdit,
  type MoveRequest,
  moveEdit,
  previousSpeakerForBlock,
  spliceEdit,
  splitAtTimeEdit,
  type ViewEdit,
} from "./viewCommits";
import { createVirtualRows } from "./virtualRows";

export interface UnifiedTranscriptViewProps {
  words: readonly EditorWord[];
  /** Puts a list into the page's working record without a history entry. */
  setLocalWords(words: EditorWord[]): void;
  /** An edit of the words: one change on the page's store, which the edit history records. */
  commitEdit: CommitWordsEdit;
  /** The words with a segment's text as typed, before its commit: for the crash journal only. */
  journalTyping?(words: EditorWord[]): void;
  speakerParagraphs: readonly SpeakerParagraph[];
  enabledChannelIndices?: ReadonlySet<number> | null;
  peaks?: PeaksLike | null;
  channelLabels?: readonly (string | undefined)[];
  playheadChannelHint?: number | null;
  /** The page's word clicks; without it a click seeks just before the word. */
  onWordClick?: OnWordClick;
  onSpeakerRenameFromTranscript?(request: SpeakerRenameRequest): void;
  listenTrailEnabled?: boolean;
  listenTrailAutoConfirm?: boolean;
  listenProofExclusions?: readonly TimeRange[];
  hideUnifiedParagraphToolbar?: boolean;
  linkWaveformToVisibleTranscript?: boolean;
  doubleSpacePlayPauseInEdit?: boolean;
  commandPaletteOpen?: boolean;
  proofreaderEditTourAutoStart?: boolean;
  timeLinearLayoutEnabled?: boolean;
  speechSegments?: readonly TimeSpan[];
  silencePeriods?: readonly TimeSpan[];
  /** The row's step results (JSON text or a list): the review issues' word highlights and the card's timing QA. */
  stepResultsRaw?: unknown;
  showWordTimings?: boolean;
  /** Provenance inputs of the word timing card. */
  pipelineDiagnostics?: PipelineDiagnostics;
  channelVolumeSeries?: ProvenanceOptions["channelVolumeSeries"];
  volumeHintDurationSec?: number;
}

const NO_EXCLUSIONS: readonly TimeRange[] = [];

/** The listen trail marker's time: the largest end of the confirmed words, or nothing. */
function confirmedThrough(words: readonly EditorWord[]): number | null {
  let through: number | null = null;
  for (const w of words) if (w.confirmed && Number.isFinite(w.end) && (through === null || w.end > through)) through = w.end;
  return through;
}

export function UnifiedTranscriptView(props: UnifiedTranscriptViewProps) {
  const [keys] = useState(() => new BlockKeys());
  const blocks = useMemo(() => keys.carry(buildEditorBlocks(props.speakerParagraphs, props.enabledChannelIndices)), [keys, props.speakerParagraphs, props.enabledChannelIndices]);
  if (blocks.length === 0) return <p className="text-sm text-gray-400">No words in this transcript.</p>;
  return (
    <SegmentNavigationProvider blockCount={blocks.length}>
      <DoubleSpacePromptHost>
        <ViewBody {...props} blocks={blocks} />
      </DoubleSpacePromptHost>
    </SegmentNavigationProvider>
  );
}

const playheadProbe = createFrameSampler("segmentList.playhead");

function timedBlockIndexAtTime(blocks: readonly EditorBlock[], t: number): number {
  const begun = performance.now();
  const index = blockIndexAtTime(blocks, t);
  playheadProbe.record(performance.now() - begun);
  return index;
}

function ViewBody(props: UnifiedTranscriptViewProps & { blocks: EditorBlock[] }) {
  const { words, blocks, speakerParagraphs: paragraphs } = props;
  const listenTrailEnabled = props.listenTrailEnabled ?? true;
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation()!;
  const liveTime = useThrottledPlayheadTime();
  const activeBlock = useSegmentNavigationValue((s) => s.activeBlockIndex, null);
  const editingBlock = useSegmentNavigationValue((s) => s.editingBlockIndex, null);
  const [rows] = useState(createVirtualRows);
  const bodyRef = useRef<HTMLDivElement | null>(null);

  const playheadBlock = timedBlockIndexAtTime(blocks, liveTime);
  const pinned = sync.pinnedWordClick;
  const heard = usePlayheadWordIndex(words);
  const highlight = useMemo(() => globalWordIndexFromClick(words, blocks, pinned) ?? heard, [words, blocks, pinned, heard]);
  const hydration = useSegmentHydration(blocks.length, playheadBlock, activeBlock, editingBlock);
  useEffect(() => {
    navigation.registerHydrationRequester(hydration.requestHydration);
    return () => navigation.registerHydrationRequester(null);
  }, [navigation, hydration.requestHydration]);

  const latest = useRef(props);
  latest.current = props;
  const blocksRef = useRef(blocks);
  blocksRef.current = blocks;
  useSelectionReader(bodyRef, words, blocks, navigation, sync.selection);

  useListenTrail({
    words,
    setLocalWords: props.setLocalWords,
    enabled: listenTrailEnabled,
    autoConfirm: props.listenTrailAutoConfirm ?? true,
    exclusions: props.listenProofExclusions ?? NO_EXCLUSIONS,
  });
  const trailTime = useMemo(() => confirmedThrough(words), [words]);
  const follow = useScrollFollow({ rows, blocks, bodyRef, liveTime, enabled: true });
  useWaveformLink({ enabled: props.linkWaveformToVisibleTranscript ?? true, editing: editingBlock !== null, bodyRef, rows, blocks });

  // leaving edit mode also lets go of the clicked word: the next letter is no edit
  const { releasePinnedWord } = sync;
  const leaveEditMode = useCallback(() => {
    navigation.exitEdit();
    releasePinnedWord();
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && bodyRef.current?.contains(focused)) focused.blur();
  }, [navigation, releasePinnedWord]);

  // the speaker picker: opened for a block, kept open with its own choices while the playhead moves
  const [pickerOpen, setPickerOpen] = useState<{ blockIndex: number; opening: number } | null>(null);
  const { playheadTimeRef } = sync;
  const openPicker = useCallback(
    (blockIndex?: number) => {
      const list = blocksRef.current;
      const index = blockIndex ?? pickerBlockAtTime(list, playheadTimeRef.current);
      if (index < 0 || index >= list.length) return;
      setPickerOpen((old) => ({ blockIndex: index, opening: (old?.opening ?? 0) + 1 }));
    },
    [playheadTimeRef],
  );
  const openPickerAtPlayhead = useCallback(() => openPicker(), [openPicker]);
  const closePicker = useCallback(() => setPickerOpen(null), []);
  const pickerBlock = pickerOpen ? blocks[pickerOpen.blockIndex] : undefined;
  const picker = useMemo(
    () =>
      pickerOpen && pickerBlock
        ? {
            opening: pickerOpen.opening,
            block: pickerBlock,
            model: pickerModel({ block: pickerBlock, t: liveTime, playheadChannelHint: props.playheadChannelHint, channelLabels: props.channelLabels, words, paragraphs }),
          }
        : null,
    [pickerOpen, pickerBlock, liveTime, props.playheadChannelHint, props.channelLabels, words, paragraphs],
  );
  const assignSpeaker = useCallback(
    (assign: { newLabel: string; scope: RenameScope }) => {
      const target = picker;
      setPickerOpen(null);
      if (!target) return;
      const request = renameRequestForBlock(latest.current.words, target.block, assign);
      if (!request) return;
      delete request.channelIndex;
      if (target.model.channel !== undefined) request.channelIndex = target.model.channel;
      latest.current.onSpeakerRenameFromTranscript?.(request);
    },
    [picker],
  );
  useViewKeys({ editing: editingBlock !== null, commandPaletteOpen: !!props.commandPaletteOpen, leaveEditMode, openPickerAtPlayhead });

  const commit = useCallback((next: EditorWord[], edit: WordsEdit) => latest.current.commitEdit(next, edit), []);

  const ownWordClick = useCallback<OnWordClick>(
    (_event, start, end, details) => {
      if (wordClicksSuppressed()) return;
      sync.seek(start, "word-click");
      sync.recordWordClick({ word: details.word, start, end, blockIndex: details.blockIndex, tokenIndexInBlock: details.tokenIndexInBlock });
    },
    [sync],
  );
  const onWordClick = props.onWordClick ?? ownWordClick;
  const spliceBlockWords = useCallback(
    (block: EditorBlock, next: EditorWord[]) => {
      const done = spliceEdit(latest.current.words, blocksRef.current, block, next);
      if (done) commit(done.words, done.edit);
    },
    [commit],
  );
  const journalBlockWords = useCallback((block: EditorBlock, typed: EditorWord[]) => {
    const journal = latest.current.journalTyping;
    const done = journal && spliceEdit(latest.current.words, blocksRef.current, block, typed);
    if (done) journal(done.words);
  }, []);
  // the rows take the context's values one by one: its operations never change, while the context
  // object itself is new with every zoom, seek or pinned word, and would redraw every mounted row
  const { setSelection, play, pause, seek, setPlaybackAnchor, isPlaying, jumpOriginTime, selection } = sync;
  const onMoveSelectionToAdjacentSpeaker = useCallback(
    (request: MoveRequest) => {
      const done = moveEdit(latest.current.words, blocksRef.current, request);
      if (!done) return;
      commit(done.words, done.edit);
      setSelection(null, "speaker-drag");
      navigation.exitEdit();
    },
    [commit, setSelection, navigation],
  );
  const previousSpeaker = useCallback((blockIndex: number) => previousSpeakerForBlock(latest.current.speakerParagraphs, blocksRef.current, blockIndex), []);
  const onEnterSplitAtCaret = useCallback(
    (blockIndex: number, split: { bodyText: string; caretCharOffset: number }) => {
      const done = caretSplitEdit(latest.current.words, latest.current.speakerParagraphs, blocksRef.current, blockIndex, split);
      if (!done) return;
      commit(done.words, done.edit);
      setSelection(null, "text");
      afterSpeakerHandoff(navigation, done.handoff, { focusBlock: true }, (index) => rows.scrollToIndex(index, "center"));
    },
    [commit, setSelection, navigation, rows],
  );
  const commitIfAny = useCallback((done: ViewEdit | undefined) => done && commit(done.words, done.edit), [commit]);
  const onSplitAtCursor = useCallback(
    (t: number, blockIndex: number) => commitIfAny(splitAtTimeEdit(latest.current.words, blocksRef.current, blockIndex, t)),
    [commitIfAny],
  );
  const onMergeWithNext = useCallback((blockIndex: number) => commitIfAny(mergeWithNextEdit(latest.current.words, blocksRef.current, blockIndex)), [commitIfAny]);

  const review = useMemo(() => viewReviewDecorations(props.stepResultsRaw, words.length), [props.stepResultsRaw, words.length]);
  const provenance = useMemo(
    () => ({
      channelLabels: props.channelLabels,
      pipelineDiagnostics: props.pipelineDiagnostics,
      channelVolumeSeries: props.channelVolumeSeries,
      volumeHintDurationSec: props.volumeHintDurationSec,
    }),
    [props.channelLabels, props.pipelineDiagnostics, props.channelVolumeSeries, props.volumeHintDurationSec],
  );
  const renameSuggestions = useMemo(
    () => speakerSuggestions({ words, speakerParagraphs: paragraphs, channelLabels: props.channelLabels }),
    [words, paragraphs, props.channelLabels],
  );
  // the page hands a new rename callback with each of its renders (a log line, a status change,
  // also while the list scrolls): the rows take one that never changes, or every mounted row, live
  // editors too, would be drawn again
  const hasRename = !!props.onSpeakerRenameFromTranscript;
  const renameFromRow = useCallback((request: SpeakerRenameRequest) => latest.current.onSpeakerRenameFromTranscript?.(request), []);
  const shared: RowShared = useMemo(
    () => ({
      allWords: words,
      isPlaying,
      play,
      pause,
      seek,
      setPlaybackAnchor,
      peaks: props.peaks,
      channelLabels: props.channelLabels,
      playheadChannelHint: props.playheadChannelHint,
      hideSegmentToolbar: props.hideUnifiedParagraphToolbar,
      listenTrailEnabled,
      listenProofExclusions: props.listenProofExclusions ?? NO_EXCLUSIONS,
      seekFlashOn: follow.seekFlashOn,
      jumpOriginTime,
      selection,
      doubleSpacePlayPauseInEdit: props.doubleSpacePlayPauseInEdit,
      timeLinearLayoutEnabled: props.timeLinearLayoutEnabled,
      speechSegments: props.speechSegments,
      silencePeriods: props.silencePeriods,
      qaIssueWordIndices: review.qaIssueWordIndices,
      qaIssueSummariesByWordIndex: review.qaIssueSummariesByWordIndex,
      renameSuggestions,
      onWordClick,
      onSpeakerRenameFromTranscript: hasRename ? renameFromRow : undefined,
      onSplitAtCursor,
      onMergeWithNext,
      onEnterSplitAtCaret,
      spliceBlockWords,
      journalBlockWords,
      onRequestHydrate: hydration.requestHydration,
      segmentRootRef: hydration.registerSegmentElement,
      onOpenLiveSpeakerPicker: openPicker,
    }),
    [
      words,
      isPlaying,
      play,
      pause,
      seek,
      setPlaybackAnchor,
      jumpOriginTime,
      selection,
      props.peaks,
      props.channelLabels,
      props.playheadChannelHint,
      props.hideUnifiedParagraphToolbar,
      listenTrailEnabled,
      props.listenProofExclusions,
      follow.seekFlashOn,
      openPicker,
      props.doubleSpacePlayPauseInEdit,
      props.timeLinearLayoutEnabled,
      props.speechSegments,
      props.silencePeriods,
      review,
      hasRename,
      renameFromRow,
      renameSuggestions,
      onWordClick,
      onSplitAtCursor,
      onMergeWithNext,
      onEnterSplitAtCaret,
      spliceBlockWords,
      journalBlockWords,
      hydration.requestHydration,
      hydration.registerSegmentElement,
    ],
  );
  // the text drag opens the transcript's context menu over its range, when the view sits inside one
  const requestTimeRangeMenu = useTimeRangeMenuRequest();
  const openContextMenu = useMemo(
    () => requestTimeRangeMenu && ((clientX: number, clientY: number, range: TimeRange) => requestTimeRangeMenu({ clientX, clientY, range })),
    [requestTimeRangeMenu],
  );
  const bodyContext = useMemo(
    () => ({
      words,
      editorBlocks: blocks,
      onMoveSelectionToAdjacentSpeaker,
      previousSpeakerForBlock: previousSpeaker,
      scrollToBlock: (index: number, align?: "start" | "center" | "end" | "auto") => rows.scrollToIndex(index, align),
      commandPaletteOpen: !!props.commandPaletteOpen,
      proofreaderEditTourAutoStart: !!props.proofreaderEditTourAutoStart,
      openContextMenu,
      commitEdit: commit,
    }),
    [commit, words, blocks, onMoveSelectionToAdjacentSpeaker, previousSpeaker, rows, props.commandPaletteOpen, props.proofreaderEditTourAutoStart, openContextMenu],
  );
  const onBodyElement = useCallback((element: HTMLDivElement | null) => {
    bodyRef.current = element;
  }, []);

  return (
    <>
      <SegmentListView
        blocks={blocks}
        words={words}
        shared={shared}
        liveTime={liveTime}
        playheadBlock={playheadBlock}
        highlight={highlight}
        pinned={pinned}
        isHydrated={hydration.isHydrated}
        rows={rows}
        isPlaying={sync.isPlaying}
        timeLinearLayoutEnabled={!!props.timeLinearLayoutEnabled}
        bodyContext={bodyContext}
        onBodyElement={onBodyElement}
        ruler={{
          jumpOriginTime: sync.jumpOriginTime,
          onReturnToJumpOrigin: sync.returnToJumpOrigin,
          trailTime: listenTrailEnabled ? trailTime : null,
          seek: sync.seek,
          setPlaybackAnchor: sync.setPlaybackAnchor,
        }}
      />
      {editingBlock !== null && (
        <EditModeBar speaker={blocks[editingBlock]?.speaker ?? ""} isPlaying={sync.isPlaying} play={sync.play} pause={sync.pause} onDone={leaveEditMode} />
      )}
      {follow.followPaused && (
        <button
          type="button"
          className="fixed left-1/2 z-40 -translate-x-1/2 rounded-full bg-sky-600 px-4 py-1.5 text-sm font-semibold text-white shadow-lg"
          style={{ bottom: "calc(var(--proofreader-bottom-dock-height, 7rem) + 12px)" }}
          title="Resume auto-scrolling the transcript with playback"
          onClick={follow.resumeFollow}
        >
          Resume follow
        </button>
      )}
      {props.showWordTimings && <WordTimingHud words={words} timingQa={review.timingQa} provenance={provenance} onAssignSpeaker={openPickerAtPlayhead} />}
      {picker && (
        <SpeakerPickerDialog key={picker.opening} model={picker.model} onAssign={assignSpeaker} onClose={closePicker} />
      )}
    </>
  );
}
