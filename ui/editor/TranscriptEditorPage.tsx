// The "Proofreader" route: one transcript loaded with everything the editor needs, its state held
// by `useTranscriptEditor`, and the editor's parts around it. Parts that other work delivers show
// as labelled placeholders until they arrive.
import { useCallback, useEffect, useMemo, useState } from "react";
import { Link, useLocation, useParams } from "react-router";
import { resetNavbarTranscriptInfo, setNavbarTranscriptInfo } from "../common/navbarStore";
import { parseRecordingTimeFromFilename } from "../common/recordingTime";
import { LIST_PATH } from "../common/routePaths";
import { recordingTimeIso } from "../zevuzoreduz/trmSequence";
import { setDebugConsoleLauncherHidden } from "../diagnostics/debugConsoleStore";
import { AudioSyncProvider } from "./audio/AudioSyncProvider";
import { type ChannelConfigEntry, channelsPlayFromChannelFiles, type SavedChannelEntry } from "./audio/multiChannelRules";
import { BrowserSamplePreview } from "./BrowserSamplePreview";
import { formatWallClockOrElapsed, parseTimestampMs } from "./document/formatters";
import { EditorToolsSidebar } from "./EditorToolsSidebar";
import { EditorPlayback, MixerHost } from "./EditorPlayback";
import { EditHistoryProvider } from "./history/EditHistoryProvider";
import { EditorHotkeys } from "./history/EditorHotkeys";
import { InsightsDrawer } from "./review/InsightsDrawer";
import { RecordingStartField } from "./review/RecordingStartField";
import { StartTimeToast } from "./review/StartTimeToast";
import { WordTimingHud } from "./review/WordTimingHud";
import { startTimeToastVisible } from "./review/recordingStart";
import { overtalkFromRows, selectionsFromRecords } from "./review/insights";
import { ReviewIssueKeys } from "./review/ReviewIssueKeys";
import { useReviewQueue } from "./review/useReviewQueue";
import { useToolsStackLayout } from "./tools/toolsStackLayout";
import type { WaveformSnapshot } from "./review/waveformInspector";
import { type EditorRouteState, type TranscriptEditorState, useTranscriptEditor } from "./useTranscriptEditor";

/** The editor parts still to come, each shown by name where it will sit. */

function LaterPart({ id, label }: { id: string; label: string }) {
  return (
    <div className="rounded border border-dashed border-border px-3 py-2 text-xs text-muted-foreground" data-editor-placeholder={id}>
      {label}: not built yet.
    </div>
  );
}

/** The page's own lines; audio and waveform problems show in the status section. */
function StatusLines({ editor }: { editor: TranscriptEditorState }) {
  return (
    <div className="mt-2 space-y-0.5 text-sm" data-editor-status>
      <p data-save-status-line>{editor.statusLine}</p>
      {editor.activityLabel && <p data-editor-activity>{editor.activityLabel}</p>}
      {editor.isProcessing && <p className="text-muted-foreground">Processing{editor.currentStepLabel ? `: ${editor.currentStepLabel}` : ""}…</p>}
    </div>
  );
}

/** The stored channel list, entries without an index left out. */
function savedChannelList(json: string | null | undefined): SavedChannelEntry[] {
  try {
    const list: unknown = json ? JSON.parse(json) : [];
    return Array.isArray(list) ? (list as SavedChannelEntry[]).filter((c) => typeof c?.index === "number") : [];
  } catch {
    return [];
  }
}

function LoadedEditor({ editor }: { editor: TranscriptEditorState }) {
  const row = editor.transcript;
  // the page's channel list starts empty; the mixer's engine fills it from the stored list
  const [channelConfig, setChannelConfig] = useState<ChannelConfigEntry[]>([]);
  const [mainAudio, setMainAudio] = useState<HTMLAudioElement | null>(null);
  const pageAudioRef = editor.onAudioRef;
  // the mixer plays along with the main element, and the page carries playback over new sources
  const onAudioRef = useCallback(
    (element: HTMLAudioElement | null) => {
      setMainAudio(element);
      pageAudioRef(element);
    },
    [pageAudioRef],
  );
  const savedChannelConfig = useMemo(() => savedChannelList(row?.channelConfig), [row?.channelConfig]);
  const words = editor.record.words;
  const wordChannels = useMemo(() => new Set(words.flatMap((w) => (typeof w.channel === "number" && w.word.trim() ? [w.channel] : []))), [words]);
  const review = useReviewQueue(editor.sample ? null : editor.transcriptId, row, words);
  const toolsLayout = useToolsStackLayout();
  const debugOpen = toolsLayout.openSet.has("debug");
  const [loopSelectionEnabled, setLoopSelectionEnabled] = useState(false);
  const [waveformSnapshot, setWaveformSnapshot] = useState<WaveformSnapshot | null>(null);
  const [insightsOpen, setInsightsOpen] = useState(false);
  const overtalk = useMemo(() => overtalkFromRows(editor.overtalkRegions), [editor.overtalkRegions]);
  const selections = useMemo(() => selectionsFromRecords(editor.record.selections), [editor.record.selections]);
  const scheduledStartMs = parseTimestampMs(editor.record.scheduledStartAt);
  const { proofPercent, openCount } = review;
  useEffect(() => setNavbarTranscriptInfo({ proofPercent, openIssueCount: openCount }), [proofPercent, openCount]);
  // a start found in the transcript's file name becomes the start while none is set and the detection stands
  const fileNameTime = useMemo(() => parseRecordingTimeFromFilename(row?.filename ?? ""), [row?.filename]);
  const fileNameStart = recordingTimeIso(fileNameTime);
  const { startTimeDetectionDismissed, setScheduledStartAt, dismissStartTimeDetection } = editor;
  const hasStart = !!editor.record.scheduledStartAt;
  useEffect(() => {
    if (fileNameStart && !startTimeDetectionDismissed && !hasStart && !editor.sample) setScheduledStartAt(fileNameStart);
  }, [fileNameStart, startTimeDetectionDismissed, hasStart, editor.sample, setScheduledStartAt]);
  const showStartToast = startTimeToastVisible({
    parsedTime: fileNameTime,
    scheduledStartAt: editor.record.scheduledStartAt,
    dismissed: startTimeDetectionDismissed,
    audioReadyShown: false,
  });
  // the snapshot shows what the waveform bar reported while the debug section was open
  useEffect(() => {
    if (!debugOpen) setWaveformSnapshot(null);
  }, [debugOpen]);
  return (
    <AudioSyncProvider>
      <EditHistoryProvider
        currentWords={editor.record.words}
        initialHistoryJson={row?.editHistoryJson ?? row?.edit_history_json}
        onApplyWords={editor.onWordsChange}
        onPersistHistory={editor.persistEditHistory}
      >
      <section
        className="rounded-lg border border-border bg-card p-6 text-card-foreground"
        data-editor-page={editor.transcriptId}
        data-listen-trail={editor.preferences.listenTrailEnabled ? "on" : "off"}
        data-mix-peak-bins={editor.mixPeaks?.min.length ?? 0}
      >
        <h1 className="text-xl font-semibold">Proofreader</h1>
        <p className="mt-1 text-sm text-muted-foreground" data-editor-filename>
          {row?.filename ?? editor.transcriptId}
        </p>
        {!editor.sample && (
          <div className="mt-1" data-editor-recording-start>
            {/* the page takes the start from the file name itself (with its toast and Undo), so the field only edits it */}
            <RecordingStartField
              scheduledStartAt={editor.record.scheduledStartAt ?? null}
              onScheduledStartAtChange={setScheduledStartAt}
            />
          </div>
        )}
        <StatusLines editor={editor} />
        {editor.sample && <BrowserSamplePreview />}
        <EditorPlayback
          words={editor.record.words}
          dock={{
            audioSrc: editor.audioSrc,
            playbackRate: editor.record.playbackRate,
            duration: editor.effectiveDurationSec,
            totalDurationSec: editor.timeline.totalDurationSec > 0 ? editor.timeline.totalDurationSec : undefined,
            audioChunks: editor.audioChunks,
            peaks: editor.mixPeaks,
            waveformLoading: editor.waveformLoading,
            skipSilencesEnabled: editor.preferences.skipSilencesEnabled,
            silenceIntervals: editor.silenceIntervals,
            onAudioRef,
            transportOnly: channelsPlayFromChannelFiles(editor.channelFiles.channelPaths, null),
            transcript: row,
            channelConfig,
            channelFiles: editor.channelFiles,
            channelPeaks: editor.channelPeaks,
            channelVolumeSeries: editor.channelVolumeSeries,
            chunkBoundaryTimes: editor.chunkBoundaryTimes,
            speechSegments: editor.activityAnalysis?.speechSegments,
            vadSilencePeriods: editor.activityAnalysis?.silencePeriods,
            onCompositeWaveformDebug: debugOpen ? setWaveformSnapshot : undefined,
            loopSelectionEnabled,
            onPlaybackRateChange: editor.setPlaybackRate,
            onChannelConfigChange: setChannelConfig,
            scheduledStartAt: editor.record.scheduledStartAt ?? null,
            onScheduledStartChange: editor.sample ? undefined : setScheduledStartAt,
          }}
        />
        {editor.bindTextPath && (
          <div className="mt-4">
            <LaterPart id="bind-text" label={`Bind transcript text ${editor.bindTextPath}`} />
          </div>
        )}
        <EditorToolsSidebar
          editor={editor}
          review={review}
          channelConfig={channelConfig}
          layout={toolsLayout}
          waveformSnapshot={waveformSnapshot}
          loopSelectionEnabled={loopSelectionEnabled}
          onLoopSelectionToggle={() => setLoopSelectionEnabled((on) => !on)}
          channelMixer={
            <MixerHost
              channelConfig={channelConfig}
              onChannelConfigChange={setChannelConfig}
              channelFiles={editor.channelFiles}
              channelVolumeSeries={editor.channelVolumeSeries}
              volumeHintDurationSec={editor.volumeHintDurationSec}
              duration={editor.effectiveDurationSec}
              mainAudioElement={mainAudio}
              transcript={row}
              initialChannelConfig={savedChannelConfig}
              channelPeaks={editor.channelPeaks}
              wordChannelsWithText={wordChannels}
              audioChunks={editor.audioChunks}
              loadChannelAudio={editor.loadChannelAudio}
            />
          }
        />
        <ReviewIssueKeys stepIssue={review.stepIssue} />
        <EditorHotkeys
          words={words}
          onToggleListenTrail={() => editor.setPreference("listenTrailEnabled", !editor.preferences.listenTrailEnabled)}
          onToggleWordTimings={() => editor.setPreference("showWordTimings", !editor.preferences.showWordTimings)}
        />
        {editor.preferences.showWordTimings && (
          <WordTimingHud
            words={words}
            transcript={row}
            channelConfig={channelConfig}
            channelVolumeSeries={editor.channelVolumeSeries ?? undefined}
            volumeHintDurationSec={editor.volumeHintDurationSec}
          />
        )}
        {showStartToast && (
          <StartTimeToast
            parsedTime={fileNameTime}
            onUndo={() => {
              setScheduledStartAt(null);
              dismissStartTimeDetection();
            }}
            onDismiss={dismissStartTimeDetection}
          />
        )}
        <InsightsDrawer
          open={insightsOpen}
          onToggle={() => setInsightsOpen((o) => !o)}
          checkpoints={editor.record.checkpoints}
          onCheckpointsChange={editor.setCheckpoints}
          selections={selections}
          onSelectionsChange={editor.setSelections}
          overtalkRegions={overtalk}
          audioTimeToLocalTime={(t) => formatWallClockOrElapsed(t, scheduledStartMs)}
        />
      </section>
      </EditHistoryProvider>
    </AudioSyncProvider>
  );
}

function TranscriptEditor({ transcriptId, routeState }: { transcriptId: string; routeState: EditorRouteState | null }) {
  const editor = useTranscriptEditor(transcriptId, routeState);
  if (editor.loading) {
    return (
      <p className="text-sm text-muted-foreground" data-editor-loading>
        Loading transcript…
      </p>
    );
  }
  if (editor.loadError) {
    return (
      <section className="rounded-lg border border-border bg-card p-6" data-editor-error>
        <p className="text-red-500">{editor.loadError}</p>
        <Link className="mt-3 inline-block underline" to={LIST_PATH}>
          Back to Zevuzoreduz
        </Link>
      </section>
    );
  }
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
    <div className="px-4 pt-6 pb-24" style={{ paddingRight: "calc(var(--proofreader-sidebar-width, 0px) + 1rem)" }} data-transcript-editor-page={id}>
      <TranscriptEditor key={id} transcriptId={id} routeState={routeState} />
    </div>
  );
}
