// Publishes the editor header of the loaded transcript to the navigation bar whenever one of its
// inputs changes; the export entries are published once and read the page's latest state when
// chosen. Unmounting puts the header back to its defaults.
import { recordingFolder } from "../../common/sidecarPath";
import { useEffect, useMemo, useRef } from "react";
import { resetNavbarTranscriptInfo, setNavbarTranscriptInfo } from "../../common/navbarStore";
import type { ChannelLabelEntry } from "../document/speakerLabels";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { headerActivity, headerDuration, headerStatus, headerStatusDetail, headerTitle, headerUploadedAt } from "./editorHeader";
import { joinedRecordingsInNotes } from "../../zevuzoreduz/listModel";
import { editorExportActions, type ExportSource } from "./exportActions";
import { exportBaseName } from "./exportFiles";
import { useExportFormat } from "./useExportFormat";

export interface EditorHeaderInputs {
  editor: TranscriptEditorState;
  channelConfig: readonly ChannelLabelEntry[];
  proofPercent: number;
  openIssueCount: number;
  onProofStatusClick: () => void;
}

/** While the row loads the header says so; a failed load ends that (a loaded page publishes its own activity). */
export function useLoadingHeader(loading: boolean, failed: boolean): void {
  useEffect(() => {
    if (loading || failed) setNavbarTranscriptInfo(headerActivity({ loading, saveState: "idle", documentSyncState: "idle" }));
  }, [loading, failed]);
}

export function useEditorHeader({ editor, channelConfig, proofPercent, openIssueCount, onProofStatusClick }: EditorHeaderInputs): void {
  const row = editor.transcript;
  const format = useExportFormat();
  const baseName = useMemo(
    () => exportBaseName(row?.filename, editor.audioChunks, editor.record.scheduledStartAt),
    [row?.filename, editor.audioChunks, editor.record.scheduledStartAt],
  );
  const latest = useRef({ source: null as ExportSource | null, onProofStatusClick });
  latest.current = {
    source: { transcriptId: editor.transcriptId, baseName, folder: recordingFolder(row), words: editor.record.words, channelConfig, format },
    onProofStatusClick,
  };

  useEffect(() => {
    setNavbarTranscriptInfo({
      exportMenuLabel: "Export",
      exportActions: editorExportActions(() => latest.current.source as ExportSource),
      onProofStatusClick: () => latest.current.onProofStatusClick(),
    });
    return resetNavbarTranscriptInfo;
  }, []);

  const { title, titleTooltip } = headerTitle(row?.filename);
  const duration = headerDuration(editor.effectiveDurationSec);
  const uploadedAt = headerUploadedAt(row?.createdAt);
  const state = {
    saveState: editor.status.saveState,
    documentSyncState: editor.status.documentSyncState,
    pendingAction: editor.activityLabel,
    isProcessing: editor.isProcessing,
    showAudioPrepBanner: editor.showAudioPrepBanner,
    rowStatus: row?.status,
  };
  const status = headerStatus(state);
  const { activityBusy, activityLabel } = headerActivity(state);
  const statusDetail = useMemo(() => headerStatusDetail(row), [row]);
  const notes = row?.notesJson ?? row?.notes_json;
  const recordings = useMemo(() => joinedRecordingsInNotes(notes)?.names, [notes]);
  useEffect(
    () => setNavbarTranscriptInfo({ title, titleTooltip, duration, uploadedAt, recordings, status, statusDetail, activityBusy, activityLabel, proofPercent, openIssueCount }),
    [title, titleTooltip, duration, uploadedAt, recordings, status, statusDetail, activityBusy, activityLabel, proofPercent, openIssueCount],
  );
}
