// The editor's side area until the tools sidebar arrives: the "Status", "Log Notes",
// "Known speakers & names" and "Text cleanup" sections,
// and in advanced mode "TRM", "Telemetry", "Peaks" and "Debug" (word-timing help and the reference
// comparison). Other sections show by name.
import { useMemo, useState, type ReactNode } from "react";
import { useTrmStudioUnlocked } from "../zevuzoreduz/useTrmStudioUnlocked";
import { useAudioSyncStable } from "./audio/AudioSyncProvider";
import { TextCleanupPanel } from "./cleanup/TextCleanupPanel";
import { ReferenceTextCompare } from "./debug/ReferenceTextCompare";
import { conventionReferencePath } from "./debug/referenceText";
import { WordTimingHelp } from "./debug/WordTimingHelp";
import { commitWordsEditOrApply } from "./document/commit";
import { buildSpeakerParagraphs } from "./document/paragraphs";
import { cleanSpeaker } from "./document/speakerLabels";
import type { EditorWord } from "./document/words";
import { KnownEntitiesReview } from "./entities/KnownEntitiesReview";
import { LogNotesField } from "./review/LogNotesField";
import { ReviewStatusPanel } from "./review/ReviewStatusPanel";
import { TelemetryPanel } from "./review/TelemetryPanel";
import { TrmMetadataPanel } from "./review/TrmMetadataPanel";
import type { ReviewQueueState } from "./review/useReviewQueue";
import { WaveformDebugInspector } from "./review/WaveformDebugInspector";
import type { WaveformSnapshot } from "./review/waveformInspector";
import { sideStatusLabel, trmSourcePath } from "./sideStatus";
import type { TranscriptEditorState } from "./useTranscriptEditor";

function Section({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <section className="rounded-md border border-border p-2" data-side-section={id}>
      <h3 className="mb-1 text-sm font-semibold">{label}</h3>
      {children}
    </section>
  );
}

export interface EditorSideAreaProps {
  editor: TranscriptEditorState;
  review: ReviewQueueState;
  channelConfig: readonly { index: number; label: string }[];
  debugOpen: boolean;
  onDebugOpenChange: (open: boolean) => void;
  waveformSnapshot: WaveformSnapshot | null;
}

export function EditorSideArea({ editor, review, channelConfig, debugOpen, onDebugOpenChange, waveformSnapshot }: EditorSideAreaProps) {
  const { seek } = useAudioSyncStable();
  const advanced = useTrmStudioUnlocked();
  const [busy, setBusy] = useState(false);
  const row = editor.transcript;
  const words = editor.record.words;
  const firstWordsByChannel = useMemo(() => {
    const out: Record<number, { start: number; text: string }> = {};
    for (const w of words) if (typeof w.channel === "number" && !out[w.channel]) out[w.channel] = { start: w.start, text: w.word };
    return out;
  }, [words]);
  const trmPath = trmSourcePath(row);
  const completeSession = async () => {
    setBusy(true);
    try {
      await editor.markSessionComplete(review.proofPercent);
    } finally {
      setBusy(false);
    }
  };
  const paragraphs = useMemo(() => (debugOpen ? buildSpeakerParagraphs(words, channelConfig) : []), [debugOpen, words, channelConfig]);
  const speakers = useMemo(() => [...new Set(words.map((w) => cleanSpeaker(w.speaker)).filter(Boolean))], [words]);
  const formattingEdit = (description: string) => (next: EditorWord[]) => commitWordsEditOrApply(next, { editType: "FORMATTING_EDIT", description }, editor.saveWordsNow);
  return (
    <div className="space-y-2" data-editor-side-area>
      <Section id="status" label="Status">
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
          proofPercent={review.proofPercent}
          openIssueCount={review.openCount}
          channelConfig={channelConfig}
          firstWordsByChannel={firstWordsByChannel}
          issues={review.issues}
          reviewedIssueIds={review.reviewedIds}
          onMarkReviewed={review.markReviewed}
          onJumpToIssue={(issue) => seek(issue.startSec, "review-issue")}
          onMarkSessionComplete={editor.sample ? undefined : () => void completeSession()}
          sessionCompleteBusy={busy}
          audioLoadError={editor.audioLoadError}
          waveformError={editor.waveformError}
          showAudioPrepBanner={editor.showAudioPrepBanner}
          onRetryAudio={() => void editor.retryAudio()}
          onRetryWaveform={editor.retryWaveform}
        />
      </Section>
      <Section id="logNotes" label="Log Notes">
        <LogNotesField value={editor.sessionSummary ?? ""} onChange={editor.setSessionSummary} />
      </Section>
      <Section id="knownEntities" label="Known speakers & names">
        <KnownEntitiesReview words={words} zevuzoreduZpeakers={speakers} onApplyWords={formattingEdit("Applied known entity spelling fix")} />
      </Section>
      <Section id="textTools" label="Text cleanup">
        <TextCleanupPanel words={words} onApplyWords={formattingEdit("Applied text cleanup recipe")} />
      </Section>
      {advanced && (
        <>
          <Section id="file" label="TRM">
            {trmPath ? <TrmMetadataPanel trmFilePath={trmPath} /> : <p className="text-sm text-muted-foreground">TRM metadata is only available for .trm sources.</p>}
          </Section>
          <Section id="telemetry" label="Telemetry">
            <TelemetryPanel transcript={row} words={words} />
          </Section>
          <Section id="waveform" label="Peaks">
            <WaveformDebugInspector snapshot={waveformSnapshot} />
          </Section>
          <section className="rounded-md border border-border p-2" data-side-section="debug">
            <button type="button" className="text-sm font-semibold" aria-expanded={debugOpen} onClick={() => onDebugOpenChange(!debugOpen)}>
              Debug
            </button>
            {debugOpen && (
              <div className="mt-1 space-y-2">
                {editor.preferences.showWordTimings && <WordTimingHelp />}
                <ReferenceTextCompare words={words} paragraphs={paragraphs} conventionPath={conventionReferencePath(row?.sourceFilePath || row?.fileUrl)} />
              </div>
            )}
          </section>
        </>
      )}
      <p className="rounded border border-dashed border-border px-3 py-2 text-xs text-muted-foreground" data-editor-placeholder="side-panel">
        Other side-panel sections (options): not built yet.
      </p>
    </div>
  );
}
