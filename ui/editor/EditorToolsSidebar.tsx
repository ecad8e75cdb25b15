// The editor page's tools sidebar: its section list with the page's contents, the quick switches
// and the channel mixer below the sections. Sections whose panels are still to come show by name.
import { lazy, type ReactNode, Suspense, useMemo, useState } from "react";
import { EditHistoryPanel } from "./history/EditHistoryPanel";
import { useAudioSyncStable } from "./audio/AudioSyncProvider";
import { TextCleanupPanel } from "./cleanup/TextCleanupPanel";
import { ReferenceTextCompare } from "./debug/ReferenceTextCompare";
import { conventionReferencePath } from "./debug/referenceText";
import { WordTimingHelp } from "./debug/WordTimingHelp";
import { buildSpeakerParagraphs } from "./document/paragraphs";
import { cleanSpeaker } from "./document/speakerLabels";
import type { EditorWord } from "./document/words";
import { KnownEntitiesReview } from "./entities/KnownEntitiesReview";
import { MatterIntelPanel } from "./review/MatterIntelPanel";
import { LogNotesField } from "./review/LogNotesField";
import { ReviewStatusPanel } from "./review/ReviewStatusPanel";
import { TelemetryPanel } from "./review/TelemetryPanel";
import { TrmMetadataPanel } from "./review/TrmMetadataPanel";
import type { ReviewQueueState } from "./review/useReviewQueue";
import { WaveformDebugInspector } from "./review/WaveformDebugInspector";
import type { WaveformSnapshot } from "./review/waveformInspector";
import { sideStatusLabel, trmSourcePath } from "./sideStatus";
import { ListeningOptionsPanel } from "./tools/ListeningOptionsPanel";
import { ToolsMainToggles } from "./tools/ToolsMainToggles";
import { type ToolsSectionDescriptor, ToolsSidebar } from "./tools/ToolsSidebar";
import type { useToolsStackLayout } from "./tools/toolsStackLayout";
import type { AlignmentDriftState } from "./realign/useAlignmentDrift";
import type { TranscriptEditorState } from "./useTranscriptEditor";

const TrmStudioPanel = lazy(() => import("../zevuzoreduz/TrmStudioPanel"));

export interface EditorToolsSidebarProps {
  editor: TranscriptEditorState;
  review: ReviewQueueState;
  channelConfig: readonly { index: number; label: string }[];
  /** Each channel's first spoken word, as the page's channel configuration finds it. */
  firstWordsByChannel: Record<number, { start: number; text: string }>;
  layout: ReturnType<typeof useToolsStackLayout>;
  waveformSnapshot: WaveformSnapshot | null;
  loopSelectionEnabled: boolean;
  onLoopSelectionToggle: () => void;
  /** "Re-transcribe current selection" in the listening options. */
  onRetranscribeSelection?: (range: { start: number; end: number }) => void;
  /** The page's switch for the re-transcription offer after a saved volume change. */
  volumePrompt?: { on: boolean; onChange: (on: boolean) => void };
  channelMixer: ReactNode;
  /** The mixer is expanded over the sidebar's foot: the sections make room for it. */
  channelMixerExpanded?: boolean;
  /** "Add text" for a transcript without words whose setup was dismissed. */
  onAddText?: () => void;
  /** The page's notices shown in the status section (the channel levels' auto-balance). */
  statusNotice?: ReactNode;
  /** While the opening anchors panel is open; the mixer stays mounted. */
  hidden?: boolean;
  /** The drift check's notice for the status section. */
  alignmentDrift?: AlignmentDriftState;
}

function StatusSection({ editor, review, channelConfig, firstWordsByChannel, statusNotice, alignmentDrift }: Pick<EditorToolsSidebarProps, "editor" | "review" | "channelConfig" | "firstWordsByChannel" | "statusNotice" | "alignmentDrift">) {
  const { seek } = useAudioSyncStable();
  const [busy, setBusy] = useState(false);
  const row = editor.transcript;
  const completeSession = async () => {
    setBusy(true);
    try {
      await editor.markSessionComplete(review.proofPercent);
    } finally {
      setBusy(false);
    }
  };
  return (
    <ReviewStatusPanel
      statusLabel={sideStatusLabel({
        saveState: editor.status.saveState,
        documentSyncState: editor.status.documentSyncState,
        isProcessing: editor.isProcessing,
        showAudioPrepBanner: editor.showAudioPrepBanner,
        audioLoadError: editor.audioLoadError,
        rowStatus: row?.status,
      })}
      zevuzoreduZaveStatusLine={editor.statusLine}
      openIssueCount={review.openCount}
      channelConfig={channelConfig}
      firstWordsByChannel={firstWordsByChannel}
      alignmentDrift={alignmentDrift}
      queue={{
        issues: review.issues,
        reviewedIds: review.reviewedIds,
        onMarkReviewed: review.markReviewed,
        onJumpToIssue: (issue) => seek(issue.startSec, "review-issue"),
        proofPercent: review.proofPercent,
        onMarkSessionComplete: editor.sample ? undefined : () => void completeSession(),
        sessionCompleteBusy: busy,
      }}
      audio={{
        audioLoadError: editor.audioLoadError,
        waveformError: editor.waveformError,
        showAudioPrepBanner: editor.showAudioPrepBanner,
        onRetryAudio: () => void editor.retryAudio(),
        onRetryWaveform: editor.retryWaveform,
      }}
      notice={statusNotice}
    />
  );
}

export function EditorToolsSidebar(props: EditorToolsSidebarProps) {
  const { editor, layout, waveformSnapshot } = props;
  const row = editor.transcript;
  const words = editor.record.words;
  const prefs = editor.preferences;
  const set = editor.setPreference;
  const trmPath = trmSourcePath(row);
  const debugOpen = layout.openSet.has("debug");
  const paragraphs = useMemo(() => (debugOpen ? buildSpeakerParagraphs(words, props.channelConfig) : []), [debugOpen, words, props.channelConfig]);
  const speakers = useMemo(() => [...new Set(words.map((w) => cleanSpeaker(w.speaker)).filter(Boolean))], [words]);
  const formattingEdit = (description: string) => (next: EditorWord[]) => editor.commitEdit(next, { editType: "FORMATTING_EDIT", description });
  const toggles = (orientation: "horizontal" | "vertical") => (
    <ToolsMainToggles
      layout={orientation}
      audioSpacing={prefs.timeLinearLayoutEnabled}
      onAudioSpacingToggle={() => set("timeLinearLayoutEnabled", !prefs.timeLinearLayoutEnabled)}
      channelLeds={prefs.channelActivityLedsEnabled}
      onChannelLedsToggle={() => set("channelActivityLedsEnabled", !prefs.channelActivityLedsEnabled)}
      markListened={prefs.listenTrailAutoConfirm}
      onMarkListenedToggle={() => set("listenTrailAutoConfirm", !prefs.listenTrailAutoConfirm)}
    />
  );
  const sections: ToolsSectionDescriptor[] = [
    { id: "matter", label: "Matter", content: <MatterIntelPanel /> },
    { id: "logNotes", label: "Log Notes", content: <LogNotesField value={editor.sessionSummary ?? ""} onChange={editor.setSessionSummary} /> },
    {
      id: "knownEntities",
      label: "Known speakers & names",
      content: <KnownEntitiesReview words={words} zevuzoreduZpeakers={speakers} onApplyWords={formattingEdit("Applied known entity spelling fix")} />,
    },
    { id: "status", label: "Status", content: <StatusSection {...props} /> },
    {
      id: "options",
      label: "Options",
      content: (
        <ListeningOptionsPanel
          listenTrailEnabled={prefs.listenTrailEnabled}
          onListenTrailEnabledChange={(on) => set("listenTrailEnabled", on)}
          listenTrailAutoConfirm={prefs.listenTrailAutoConfirm}
          onListenTrailAutoConfirmChange={(on) => set("listenTrailAutoConfirm", on)}
          timeLinearLayoutEnabled={prefs.timeLinearLayoutEnabled}
          onTimeLinearLayoutEnabledChange={(on) => set("timeLinearLayoutEnabled", on)}
          linkWaveformToVisibleTranscript={prefs.linkWaveformToVisibleTranscript}
          onLinkWaveformToVisibleTranscriptChange={(on) => set("linkWaveformToVisibleTranscript", on)}
          showWordTimings={prefs.showWordTimings}
          onShowWordTimingsChange={(on) => set("showWordTimings", on)}
          doubleSpacePlayPauseInEdit={prefs.doubleSpacePlayPauseInEdit}
          onDoubleSpacePlayPauseInEditChange={(on) => set("doubleSpacePlayPauseInEdit", on)}
          loopSelectionEnabled={props.loopSelectionEnabled}
          onLoopSelectionToggle={props.onLoopSelectionToggle}
          skipSilencesEnabled={prefs.skipSilencesEnabled}
          onSkipSilencesToggle={() => set("skipSilencesEnabled", !prefs.skipSilencesEnabled)}
          vadMethodLabel={editor.vadMethodLabel}
          activitySaveError={editor.activitySaveError}
          onRetranscribeSelection={props.onRetranscribeSelection}
          promptRetranscribeAfterVolumeSave={props.volumePrompt?.on}
          onPromptRetranscribeAfterVolumeSaveChange={props.volumePrompt?.onChange}
          showPromptRetranscribeAfterVolumeSave={props.channelConfig.length > 0}
        />
      ),
    },
    { id: "history", label: "History", content: <EditHistoryPanel /> },
    { id: "textTools", label: "Text cleanup", content: <TextCleanupPanel words={words} onApplyWords={formattingEdit("Applied text cleanup recipe")} /> },
    {
      id: "file",
      label: "TRM",
      advanced: true,
      content: trmPath ? <TrmMetadataPanel trmFilePath={trmPath} /> : <p className="text-sm text-muted-foreground">TRM metadata is only available for .trm sources.</p>,
    },
    {
      id: "trmStudio",
      label: "YOLO",
      advanced: true,
      content: (
        <Suspense fallback={<p className="text-sm text-muted-foreground">Loading…</p>}>
          <TrmStudioPanel compact />
        </Suspense>
      ),
    },
    { id: "telemetry", label: "Telemetry", advanced: true, content: <TelemetryPanel transcript={row} words={words} /> },
    { id: "waveform", label: "Peaks", advanced: true, content: <WaveformDebugInspector snapshot={waveformSnapshot} /> },
    {
      id: "debug",
      label: "Debug",
      advanced: true,
      content: (
        <div className="space-y-2">
          {prefs.showWordTimings && <WordTimingHelp />}
          <ReferenceTextCompare words={words} paragraphs={paragraphs} conventionPath={conventionReferencePath(row?.sourceFilePath || row?.fileUrl)} />
        </div>
      ),
    },
  ];
  return (
    <ToolsSidebar
      sections={sections}
      openSections={layout.openSet}
      sectionHeights={layout.sectionHeights}
      onSectionToggle={layout.toggleSection}
      onSectionHeightChange={layout.setSectionHeight}
      onSectionHeightReset={layout.clearSectionHeight}
      onEnsureSectionOpen={layout.ensureOpen}
      mainToggles={toggles("horizontal")}
      collapsedMainToggles={toggles("vertical")}
      filename={row?.filename ?? undefined}
      showAddText={!!props.onAddText}
      onAddText={props.onAddText}
      channelMixer={props.channelMixer}
      channelMixerExpanded={props.channelMixerExpanded}
      hidden={props.hidden}
    />
  );
}
