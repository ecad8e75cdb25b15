// The "Proofreader" route: one transcript loaded with everything the editor needs, its state held
// by `useTranscriptEditor`, and the editor's parts around it.
import { useEffect, useMemo, useState } from "react";
import { useLocation, useParams } from "react-router";
import { resetNavbarTranscriptInfo } from "../common/navbarStore";
import { setDebugConsoleLauncherHidden } from "../diagnostics/debugConsoleStore";
import { AudioSyncProvider } from "./audio/AudioSyncProvider";
import { MixChunkPlayer, type MixChunkPlayback } from "./audio/MixChunkPlayer";
import { playsFromMixChunks } from "./audio/playableAudioUrl";
import { ProofreaderBottomDock } from "./audio/ProofreaderBottomDock";
import { type ChannelConfigEntry, channelsPlayFromChannelFiles } from "./audio/multiChannelRules";
import { BalanceNotice, ChannelLinkNotice, ChannelVolumePrompts } from "./channels/ChannelPageNotices";
import { useChannelConfig } from "./channels/useChannelConfig";
import { AudioReadyPanel } from "./bind/AudioReadyPanel";
import { TextToolDialogs } from "./bind/TextToolDialogs";
import { OpeningAnchorsPanel } from "./anchors/OpeningAnchorsPanel";
import { useOpeningAnchors } from "./anchors/useOpeningAnchors";
import { useTextBinding } from "./bind/useTextBinding";
import { formatWallClockOrElapsed, parseTimestampMs } from "./document/formatters";
import type { ChannelLabel } from "./document/commit";
import { withChannelLabels } from "./document/speakerRename";
import { EditorErrorScreen, EditorLoadingScreen } from "./EditorScreens";
import { EditorToolsSidebar } from "./EditorToolsSidebar";
import { FindBarHost, MixerHost, mixerEngineOf } from "./EditorPlayback";
import { useEditorHeader, useLoadingHeader } from "./header/useEditorHeader";
import { EditHistoryProvider } from "./history/EditHistoryProvider";
import { EditorHotkeys } from "./history/EditorHotkeys";
import { EditorCommandLayer, useEditorCommandFlags } from "./palette/EditorCommandLayer";
import { AudioPrepNotice, AudioUnavailableBanner, ProcessingNotice, ProcessingStrip, RecoveredTypingNotice } from "./layout/EditorBanners";
import { EditorMainColumn } from "./layout/EditorMainColumn";
import { heldHeavyColumns } from "./pageModel";
import { InsightsDrawer } from "./review/InsightsDrawer";
import { StartTimeToast } from "./review/StartTimeToast";
import { useStartTimeDetection } from "./review/useStartTimeDetection";
import { overtalkFromRows, selectionsFromRecords } from "./review/insights";
import { ReviewIssueKeys } from "./review/ReviewIssueKeys";
import { useReviewQueue } from "./review/useReviewQueue";
import { useToolsStackLayout } from "./tools/toolsStackLayout";
import type { WaveformSnapshot } from "./review/waveformInspector";
import { TranscriptView } from "./TranscriptView";
import { PageJobWarnings, TranscriptReviewArea } from "./TranscriptReviewArea";
import { SelectionPreviewPlayer } from "./audio/SelectionPreviewPlayer";
import { useSelectionPreview } from "./audio/useSelectionPreview";
import { useAlignmentDrift } from "./realign/useAlignmentDrift";
import { AlternativeWordingOverlay, RealignOverlay } from "./selection/SelectionOverlays";
import { useSelectionActions } from "./selection/useSelectionActions";
import { MatterIntelProvider } from "./review/MatterIntelProvider";
import { useChannelAnalysisInput, usePageAiIntel } from "./review/matterPageInputs";
import { type EditorRouteState, type TranscriptEditorState, useTranscriptEditor } from "./useTranscriptEditor";

function LoadedEditor({ editor }: { editor: TranscriptEditorState }) {
  const row = editor.transcript;
  // the page's channel list starts empty; the mixer's engine fills it from the stored list
  const [aiIntel, setAiIntel] = usePageAiIntel(row);
  // per visit, on at first: whether a saved volume change offers a re-transcription
  const [promptRetranscribeAfterVolumeSave, setPromptRetranscribeAfterVolumeSave] = useState(true);
  const channels = useChannelConfig(editor, { aiSuggestedLabels: aiIntel?.channelLabelsSuggested, promptRetranscribeAfterVolumeSave });
  const channelConfig = channels.channelConfig;
  const [mainAudio, setMainAudio] = useState<HTMLAudioElement | null>(null);
  const [mixPlayback, setMixPlayback] = useState<MixChunkPlayback | null>(null);
  const savedChannelConfig = channels.savedChannelConfig;
  const rowChannels = useMemo(
    () => (channelConfig.length > 0 ? channelConfig : savedChannelConfig.map((c) => ({ ...c, label: c.label ?? "", enabled: c.enabled ?? undefined }))),
    [channelConfig, savedChannelConfig],
  );
  /** Labels an undone or redone rename leaves on the channels: kept by the mixer's list and stored at once. */
  const applyChannelLabels = (labels: ChannelLabel[]) => {
    if (channelConfig.length > 0) channels.onChannelConfigChange((config) => withChannelLabels(config, labels), { keepWords: true });
    editor.writeChannelConfig(JSON.stringify(withChannelLabels(rowChannels, labels))).catch((error) => console.warn("[tavik:fe] channel configuration save failed", error));
  };
  const words = editor.record.words;
  const binding = useTextBinding(editor);
  const selectionActions = useSelectionActions(editor, channelConfig);
  const retranscribeSelection = editor.sample ? undefined : (range: { start: number; end: number }) => void selectionActions.onRetranscribeMixRange(range);
  const alignmentDrift = useAlignmentDrift(editor);
  const openingAnchors = useOpeningAnchors(editor, channels, binding.setupMode);
  const review = useReviewQueue(editor.sample ? null : editor.transcriptId, row, words);
  const toolsLayout = useToolsStackLayout();
  // the "Peaks" section is the one reader of the waveform bar's snapshots
  const peaksOpen = toolsLayout.openSet.has("waveform");
  const [loopSelectionEnabled, setLoopSelectionEnabled] = useState(false);
  const [waveformSnapshot, setWaveformSnapshot] = useState<WaveformSnapshot | null>(null);
  const commandFlags = useEditorCommandFlags();
  const overtalk = useMemo(() => overtalkFromRows(editor.overtalkRegions), [editor.overtalkRegions]);
  const selections = useMemo(() => selectionsFromRecords(editor.record.selections), [editor.record.selections]);
  const scheduledStartMs = parseTimestampMs(editor.record.scheduledStartAt);
  useEditorHeader({
    editor,
    channelConfig: rowChannels,
    proofPercent: review.proofPercent,
    openIssueCount: review.openCount,
    onProofStatusClick: () => toolsLayout.ensureOpen("status"),
  });
  const { setScheduledStartAt } = editor;
  const startTime = useStartTimeDetection(editor, binding.setupMode);
  // the snapshot shows what the waveform bar reported while the "Peaks" section was open
  useEffect(() => {
    if (!peaksOpen) setWaveformSnapshot(null);
  }, [peaksOpen]);
  const channelAnalysisInput = useChannelAnalysisInput(words, channelConfig.length);
  const preview = useSelectionPreview(editor.channelFiles.allMixPath, row?.fileUrl, editor.mixPeaks);
  return (
    <MatterIntelProvider transcript={row} rowWrites={editor.matterRowWrites} channelAnalysisInput={channelAnalysisInput} onAiIntelChange={setAiIntel}>
      <AudioSyncProvider key={editor.transcriptId}>
        <ReviewIssueKeys stepIssue={review.stepIssue} />
        <EditHistoryProvider history={editor.history} onApplyChannelLabels={applyChannelLabels}>
          {playsFromMixChunks(editor.timeline.mixChunks) && (
            <MixChunkPlayer mixChunks={editor.timeline.mixChunks} audio={mainAudio} onChunkIndexChange={editor.setCurrentMixChunkIndex} onPlayback={setMixPlayback} />
          )}
          <EditorHotkeys
            words={words}
            onToggleListenTrail={() => editor.setPreference("listenTrailEnabled", !editor.preferences.listenTrailEnabled)}
            onToggleWordTimings={() => editor.setPreference("showWordTimings", !editor.preferences.showWordTimings)}
          />
          {editor.audioLoadError && <AudioUnavailableBanner error={editor.audioLoadError} onRetry={() => void editor.retryAudio()} />}
          <ProofreaderBottomDock
            audioSrc={mixPlayback?.src ?? editor.audioSrc}
            timeOffset={mixPlayback?.timeOffset}
            onEndedChunk={mixPlayback?.onEndedChunk}
            playbackRate={editor.record.playbackRate}
            duration={editor.effectiveDurationSec}
            totalDurationSec={editor.timeline.totalDurationSec > 0 ? editor.timeline.totalDurationSec : undefined}
            audioChunks={editor.audioChunks}
            peaks={editor.mixPeaks}
            waveformLoading={editor.waveformLoading}
            skipSilencesEnabled={editor.preferences.skipSilencesEnabled}
            silenceIntervals={editor.silenceIntervals}
            onAudioRef={setMainAudio}
            transportOnly={channelsPlayFromChannelFiles(editor.channelFiles.channelPaths, null)}
            transcript={row}
            channelConfig={channelConfig}
            channelFiles={editor.channelFiles}
            channelPeaks={editor.channelPeaks}
            channelVolumeSeries={editor.channelVolumeSeries}
            chunkBoundaryTimes={editor.chunkBoundaryTimes}
            speechSegments={editor.activityAnalysis?.speechSegments}
            vadSilencePeriods={editor.activityAnalysis?.silencePeriods}
            onCompositeWaveformDebug={peaksOpen ? setWaveformSnapshot : undefined}
            loopSelectionEnabled={loopSelectionEnabled}
            onPlaybackRateChange={editor.setPlaybackRate}
            onChannelConfigChange={channels.onChannelConfigChange}
            scheduledStartAt={editor.record.scheduledStartAt ?? null}
            onScheduledStartChange={editor.sample ? undefined : setScheduledStartAt}
            commandPaletteOpen={commandFlags.paletteOpen}
            onRetranscribeSelection={retranscribeSelection}
          />
          <ChannelVolumePrompts channels={channels} />
          {openingAnchors.mounted && <OpeningAnchorsPanel {...openingAnchors.panel} />}
          <EditorCommandLayer editor={editor} flags={commandFlags} layout={toolsLayout} selectionActions={selectionActions} />
          {preview.preview && (
            <SelectionPreviewPlayer src={preview.preview.src} range={preview.preview.range} anchor={preview.preview.anchor} mixPeaks={preview.preview.mixPeaks} onClose={preview.close} />
          )}
          <InsightsDrawer
            open={commandFlags.insightsOpen}
            onToggle={() => commandFlags.setInsightsOpen((o) => !o)}
            showTrigger={false}
            checkpoints={editor.record.checkpoints}
            onCheckpointsChange={editor.setCheckpoints}
            selections={selections}
            onSelectionsChange={editor.setSelections}
            overtalkRegions={overtalk}
            audioTimeToLocalTime={(t) => formatWallClockOrElapsed(t, scheduledStartMs)}
          />
          <EditorMainColumn
            top={
              <>
                {editor.isProcessing && <ProcessingStrip stepLabel={editor.currentStepLabel} progressPercent={row?.progressPercent} />}
                <FindBarHost words={words} open={commandFlags.findOpen} onOpenChange={commandFlags.setFindOpen} />
              </>
            }
            anchorsPanelOpen={openingAnchors.open}
            data-editor-page={editor.transcriptId}
            data-listen-trail={editor.preferences.listenTrailEnabled ? "on" : "off"}
            data-mix-peak-bins={editor.mixPeaks?.min.length ?? 0}
            data-heavy-columns={heldHeavyColumns(row).join(" ")}
          >
            {editor.showAudioPrepBanner && <AudioPrepNotice />}
            <PageJobWarnings editor={editor} onOpenReviewIssues={() => toolsLayout.ensureOpen("status")} setupMode={binding.setupMode} />
            <ChannelLinkNotice channels={channels} />
            {editor.recoveredNotice && <RecoveredTypingNotice text={editor.recoveredNotice} onDismiss={editor.dismissRecoveredNotice} />}
            {editor.isProcessing && <ProcessingNotice stepLabel={editor.currentStepLabel} />}
            <TranscriptReviewArea editor={editor} actions={selectionActions} preview={preview} setupMode={binding.setupMode}>
            {binding.setupMode && editor.primaryAudioPath ? (
              <AudioReadyPanel
                primaryAudioPath={editor.primaryAudioPath}
                scheduledStartAt={editor.record.scheduledStartAt ?? null}
                onScheduledStartAtChange={setScheduledStartAt}
                waveformLoading={editor.waveformLoading}
                onListenDismiss={binding.keepListening}
                onBindText={() => binding.openTool("bind")}
                onAutoAlignImport={() => binding.openTool("asr-import", "import")}
                onStartTranscribe={() => void editor.transcribe()}
                transcribeStarting={editor.activityLabel !== null}
                channelConfig={channelConfig}
                suggestedChannelLabels={channels.setupSuggestedLabels}
                onChannelConfigChange={channels.onChannelConfigChange}
                hasMultiChannel={editor.hasMultiChannelAudio}
                {...binding.trm}
              />
            ) : (
              <TranscriptView
                editor={editor}
                channelConfig={rowChannels}
                enabledChannelIndices={channelConfig.length > 0 ? channels.enabledChannelIndices : undefined}
                liveLevels={channels.liveLevels}
                commandPaletteOpen={commandFlags.paletteOpen}
                openingAnchorsOpen={openingAnchors.open}
                onChannelConfigChange={(next, options) => {
                  // the mixer's list takes the new labels; before it is filled the stored list is renamed
                  if (channelConfig.length > 0) channels.onChannelConfigChange(next as ChannelConfigEntry[], options);
                }}
              />
            )}
            </TranscriptReviewArea>
          </EditorMainColumn>
          <EditorToolsSidebar
            hidden={openingAnchors.open}
            editor={editor}
            review={review}
            channelConfig={channelConfig}
            firstWordsByChannel={channels.firstWordsByChannel}
            layout={toolsLayout}
            waveformSnapshot={waveformSnapshot}
            loopSelectionEnabled={loopSelectionEnabled}
            onLoopSelectionToggle={() => setLoopSelectionEnabled((on) => !on)}
            onRetranscribeSelection={retranscribeSelection}
            volumePrompt={{ on: promptRetranscribeAfterVolumeSave, onChange: setPromptRetranscribeAfterVolumeSave }}
            alignmentDrift={alignmentDrift}
            onAddText={binding.addTextShown ? binding.addText : undefined}
            statusNotice={<BalanceNotice channels={channels} />}
            channelMixer={
              <MixerHost
                channelConfig={channelConfig}
                onChannelConfigChange={channels.onChannelConfigChange}
                onChannelVolumeCommit={channels.onChannelVolumeCommit}
                onLevelsReport={channels.onLevelsReport}
                engine={mixerEngineOf(editor, channels, mainAudio)}
                expanded={commandFlags.mixerExpanded}
                onExpandedChange={commandFlags.setMixerExpanded}
              />
            }
            channelMixerExpanded={commandFlags.mixerExpanded}
          />
          <AlternativeWordingOverlay actions={selectionActions} />
          <TextToolDialogs editor={editor} binding={binding} />
          <RealignOverlay editor={editor} setupMode={binding.setupMode} />
          {startTime.toastShown && <StartTimeToast parsedTime={startTime.parsedTime} onUndo={startTime.undo} onDismiss={startTime.dismiss} />}
        </EditHistoryProvider>
      </AudioSyncProvider>
    </MatterIntelProvider>
  );
}

function TranscriptEditor({ transcriptId, routeState }: { transcriptId: string; routeState: EditorRouteState | null }) {
  const editor = useTranscriptEditor(transcriptId, routeState);
  useLoadingHeader(editor.loading, !!editor.loadError || (!editor.loading && !editor.transcript));
  if (editor.loading) return <EditorLoadingScreen />;
  if (editor.loadError || !editor.transcript) return <EditorErrorScreen error={editor.loadError} />;
  return <LoadedEditor editor={editor} />;
}

export default function TranscriptEditorPage() {
  const { id = "" } = useParams();
  const routeState = useLocation().state as EditorRouteState | null;
  useEffect(() => {
    // while the editor is open the closed debug console shows no launcher
    setDebugConsoleLauncherHidden(true);
    return () => {
      setDebugConsoleLauncherHidden(false);
      resetNavbarTranscriptInfo();
    };
  }, []);
  return (
    <div className="px-4 pt-4" data-transcript-editor-page={id}>
      <TranscriptEditor key={id} transcriptId={id} routeState={routeState} />
    </div>
  );
}
