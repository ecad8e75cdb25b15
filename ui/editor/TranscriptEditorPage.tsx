// The "Proofreader" route: one transcript loaded with everything the editor needs, its state held
// by `useTranscriptEditor`, and the editor's parts around it. Parts that other work delivers show
// as labelled placeholders until they arrive.
import { useEffect, useState } from "react";
import { Link, useLocation, useParams } from "react-router";
import { resetNavbarTranscriptInfo } from "../common/navbarStore";
import { LIST_PATH } from "../common/routePaths";
import { setDebugConsoleLauncherHidden } from "../diagnostics/debugConsoleStore";
import { AudioSyncProvider } from "./audio/AudioSyncProvider";
import { channelsPlayFromChannelFiles } from "./audio/multiChannelRules";
import { ChannelLinkBanner } from "./channels/ChannelLinkBanner";
import { ChannelVolumePrompt } from "./channels/ChannelVolumePrompt";
import { type ChannelConfigState, useChannelConfig } from "./channels/useChannelConfig";
import { BrowserSamplePreview } from "./BrowserSamplePreview";
import { EditorPlayback } from "./EditorPlayback";
import { EditHistoryPanel } from "./history/EditHistoryPanel";
import { EditHistoryProvider } from "./history/EditHistoryProvider";
import { type EditorRouteState, type TranscriptEditorState, useTranscriptEditor } from "./useTranscriptEditor";

/** The editor parts still to come, each shown by name where it will sit. */
const LATER_PARTS = [
  ["side-panel", "Side panel (review status, log notes, listening options)"],
  ["insights-drawer", "Review insights"],
] as const;

function LaterPart({ id, label }: { id: string; label: string }) {
  return (
    <div className="rounded border border-dashed border-border px-3 py-2 text-xs text-muted-foreground" data-editor-placeholder={id}>
      {label}: not built yet.
    </div>
  );
}

function StatusLines({ editor }: { editor: TranscriptEditorState }) {
  return (
    <div className="mt-2 space-y-0.5 text-sm" data-editor-status>
      <p data-save-status-line>{editor.statusLine}</p>
      {editor.activityLabel && <p data-editor-activity>{editor.activityLabel}</p>}
      {editor.isProcessing && <p className="text-muted-foreground">Processing{editor.currentStepLabel ? `: ${editor.currentStepLabel}` : ""}…</p>}
      {editor.showAudioPrepBanner && <p className="text-muted-foreground">Preparing the audio…</p>}
      {editor.audioLoadError && (
        <p className="text-red-500" data-audio-load-error>
          {editor.audioLoadError}{" "}
          <button type="button" className="underline" onClick={() => void editor.retryAudio()}>
            Rebuild TRM / retry audio
          </button>
        </p>
      )}
      {editor.waveformError && (
        <p className="text-red-500" data-waveform-error>
          {editor.waveformError}{" "}
          <button type="button" className="underline" onClick={editor.retryWaveform}>
            Retry waveform
          </button>
        </p>
      )}
    </div>
  );
}

/** The channel prompts, notices and banner that sit under the status lines. */
function ChannelNotices({ channels }: { channels: ChannelConfigState }) {
  return (
    <>
      {channels.balanceNotice && (
        <p className="mt-1 text-sm" data-mixer-auto-balance>
          Channel levels auto-balanced from recording analysis.{" "}
          <button type="button" className="underline" onClick={channels.dismissBalanceNotice}>
            Dismiss
          </button>
        </p>
      )}
      {channels.linkBanner && (
        <ChannelLinkBanner
          channelFilterHidesAll={channels.linkBanner.channelFilterHidesAll}
          mismatch={channels.linkBanner.mismatch}
          onRepair={channels.repairLinks}
          onDismiss={channels.dismissLinkBanner}
        />
      )}
      {(["large", "compact"] as const).map((size) => {
        const prompt = channels.prompts[size];
        return (
          prompt && (
            <ChannelVolumePrompt
              key={`${size}-${prompt.channelIndex}-${prompt.gainPercent}`}
              prompt={prompt}
              size={size}
              onClose={() => channels.closePrompt(size)}
              onRetranscribe={channels.retranscribe}
            />
          )
        );
      })}
    </>
  );
}

function LoadedEditor({ editor }: { editor: TranscriptEditorState }) {
  const row = editor.transcript;
  // the page's channel list starts empty; the mixer's engine fills it from the stored list
  const channels = useChannelConfig(editor);
  const channelConfig = channels.channelConfig;
  const [mainAudio, setMainAudio] = useState<HTMLAudioElement | null>(null);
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
        <StatusLines editor={editor} />
        <ChannelNotices channels={channels} />
        {editor.sample && <BrowserSamplePreview />}
        <EditorPlayback
          words={editor.record.words}
          channelConfigJson={row?.channelConfig}
          mixer={{
            channelConfig,
            onChannelConfigChange: channels.onChannelConfigChange,
            onChannelVolumeCommit: channels.onChannelVolumeCommit,
            onLevelsReport: channels.onLevelsReport,
            channelFiles: editor.channelFiles,
            channelVolumeSeries: editor.channelVolumeSeries,
            volumeHintDurationSec: editor.volumeHintDurationSec,
            duration: editor.effectiveDurationSec,
            mainAudioElement: mainAudio,
            transcript: row,
            initialChannelConfig: channels.savedChannelConfig,
            channelPeaks: editor.channelPeaks,
            wordChannelsWithText: channels.wordChannelsWithText,
            firstWordsByChannel: channels.firstWordsByChannel,
            assignmentActiveChannels: channels.assignmentActiveChannels,
            audioChunks: editor.audioChunks,
            loadChannelAudio: editor.loadChannelAudio,
          }}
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
            onAudioRef: setMainAudio,
            transportOnly: channelsPlayFromChannelFiles(editor.channelFiles.channelPaths, null),
            transcript: row,
            channelConfig,
            channelFiles: editor.channelFiles,
            channelPeaks: editor.channelPeaks,
            channelVolumeSeries: editor.channelVolumeSeries,
            chunkBoundaryTimes: editor.chunkBoundaryTimes,
            speechSegments: editor.activityAnalysis?.speechSegments,
            vadSilencePeriods: editor.activityAnalysis?.silencePeriods,
          }}
        />
        <section className="mt-4 rounded border border-border p-3" data-editor-history>
          <h2 className="mb-2 text-sm font-semibold">History</h2>
          <EditHistoryPanel />
        </section>
        <div className="mt-4 grid gap-2 sm:grid-cols-2">
          {editor.bindTextPath && <LaterPart id="bind-text" label={`Bind transcript text ${editor.bindTextPath}`} />}
          {LATER_PARTS.map(([id, label]) => (
            <LaterPart key={id} id={id} label={label} />
          ))}
        </div>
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
    <div className="px-4 pt-6 pb-24" data-transcript-editor-page={id}>
      <TranscriptEditor key={id} transcriptId={id} routeState={routeState} />
    </div>
  );
}
