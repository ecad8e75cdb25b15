// The import flows' part on screen: the upload dialog, the alignment overlay, and the listeners
// for the menu's upload items, the navigation bar and the file explorer.
import { useEffect, useState, useSyncExternalStore } from "react";
import { selectFiles } from "../client";
import { onUploadRequest, takePendingOpenRequest } from "../common/openRequests";
import { WINDOW_EVENTS } from "../common/storage";
import { ImportSelectionSummary } from "./ImportSelectionSummary";
import {
  closeImportDialog,
  dismissImportFailure,
  getImportFlowState,
  handleImportChoice,
  type ImportChoice,
  type ImportChoiceOptions,
  type ImportFailure,
  openOrImportPaths,
  subscribeImportFlows,
} from "./importFlows";
import { describeImportSelection, fileName, formatLabel, pairAudioWithSubtitle, pairAudioWithTranscriptText } from "./importSelection";
import { analyzeTrmSelection, buildTrmSegmentManifest, isTrmFile, type TrmSequenceAnalysis } from "./trmSequence";

const TRM_ANALYSIS_DELAY_MS = 150;

/** @public */
export function AlignmentProgressOverlay({ open, message = "Aligning transcript to audio…" }: { open: boolean; message?: string }) {
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-[1200] flex flex-col items-center justify-center gap-3 bg-background/85" data-alignment-overlay>
      <span aria-hidden="true" className="h-10 w-10 animate-spin rounded-full border-4 border-sky-400 border-t-transparent" />
      <p className="text-lg font-semibold">{message}</p>
      <p className="text-sm text-muted-foreground">Matching opening words and spreading timings</p>
    </div>
  );
}

function Card({ title, description, onClick, tone = "border-border" }: { title: string; description: string; onClick: () => void; tone?: string }) {
  return (
    <button type="button" className={`w-full rounded-lg border-2 p-4 text-left hover:bg-muted ${tone}`} onClick={onClick} data-choice={title}>
      <span className="block font-semibold">{title}</span>
      <span className="mt-1 block text-sm text-muted-foreground">{description}</span>
    </button>
  );
}

interface UploadModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSelect: (choice: ImportChoice, options?: ImportChoiceOptions) => void;
  filePaths?: string[];
}

/** "How would you like to process?": neither Escape nor the backdrop closes it. */
function UploadModal({ isOpen, onClose, onSelect, filePaths }: UploadModalProps) {
  const [analysis, setAnalysis] = useState<TrmSequenceAnalysis | null>(null);
  const [loading, setLoading] = useState(false);
  const paths = filePaths ?? [];
  const description = describeImportSelection(paths);
  const trmCount = description.audioPaths.filter(isTrmFile).length;
  const analyse = isOpen && description.hasTrm && description.audioCount > 1 && trmCount > 1;
  const key = paths.join("\0");

  useEffect(() => {
    setAnalysis(null);
    setLoading(analyse);
    if (!analyse) return;
    let live = true;
    const timer = setTimeout(() => {
      analyzeTrmSelection(description.audioPaths.filter(isTrmFile))
        .then((result) => live && setAnalysis(result))
        .catch((error) => console.warn("[tavik:fe] TRM analysis failed", error))
        .finally(() => live && setLoading(false));
    }, TRM_ANALYSIS_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [isOpen, key]); // eslint-disable-line react-hooks/exhaustive-deps -- the files to analyse follow from isOpen and the paths, which key spells out

  if (!isOpen) return null;
  const noList = filePaths === undefined;
  const label = formatLabel(description.primaryFormat);
  const textPair = pairAudioWithTranscriptText(paths);
  const subtitlePair = pairAudioWithSubtitle(paths);
  const offerAudio = noList || description.audioCount > 0;
  const analysed = analysis && analysis.orderedPaths.length > 1 ? analysis : null;
  const sequenceOptions = (): ImportChoiceOptions | undefined =>
    analysed ? { orderedAudioPaths: analysed.orderedPaths, sourceSegmentManifestJson: JSON.stringify(buildTrmSegmentManifest(analysed)) } : undefined;
  const choose = (choice: ImportChoice, options?: ImportChoiceOptions) => {
    setAnalysis(null);
    onSelect(choice, options);
  };
  const textAudio = textPair
    ? textPair.audioPaths.length > 1
      ? `${textPair.audioPaths.length} audio files (joined in filename-time order)`
      : fileName(textPair.audioPaths[0])
    : "";
  const transcribeDescription = description.hasTrm
    ? paths.length > 1
      ? "Standard pipeline: 4ch split per TRM (filename-time order), join, transcribe combined mix in ≤40 min batches, per-channel controls and recheck."
      : "TRM 4-channel: split → transcribe combined mix → per-channel waveform, volume analysis, and recheck."
    : label
      ? `${label} → standard transcription pipeline (activity scan, WhisperX, word-level timings). Fine-tune in the proofreader after import.`
      : "Standard pipeline: normalize channels when needed → WhisperX → word-level timings. Fine-tune in the proofreader after import.";

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby="upload-modal-title" className="w-full max-w-xl rounded-lg border border-border bg-card p-5 text-card-foreground shadow-xl" data-upload-modal>
        <div className="flex items-center justify-between">
          <h2 id="upload-modal-title" className="text-lg font-semibold">
            How would you like to process?
          </h2>
          <button
            type="button"
            aria-label="Close"
            className="px-2 text-lg"
            onClick={() => {
              setAnalysis(null);
              onClose();
            }}
          >
            ×
          </button>
        </div>
        <div className="mt-3 space-y-3">
          <ImportSelectionSummary
            audioCount={description.audioCount}
            hasTrm={description.hasTrm}
            loading={loading}
            analysis={analysis}
            policyTip={description.audioCount > 1 && description.hasTrm ? description.policyTip : null}
          />
          {!description.hasTrm && label && description.audioCount > 0 && (
            <p className="text-sm text-muted-foreground">{label} detected — runs the standard transcription pipeline (activity scan, WhisperX, word-level timings) via the recipe engine.</p>
          )}
          {!description.hasTrm && !label && noList && (
            <p className="text-sm text-muted-foreground">Transcription uses the standard pipeline (activity scan, WhisperX, word-level timings). Supports TRM (preferred), MP3, M4A, and WAV.</p>
          )}
          {offerAudio && (
            <Card title="Listen now" description="Open the audio in the editor — set start time, bind text, or transcribe when you are ready" onClick={() => choose("audio-only", sequenceOptions())} />
          )}
          {textPair && (
            <Card
              title="Open transcript text"
              description={`Align ${fileName(textPair.textPath)} to ${textAudio} — speaker labels stripped, opening words confirmed in the proofreader`}
              onClick={() => choose("import-with-transcript-text", { textPath: textPair.textPath, orderedAudioPaths: textPair.audioPaths, audioPath: textPair.audioPaths[0] })}
            />
          )}
          {subtitlePair && (
            <Card title="Bind with subtitles" description="Use the SRT/VTT file with the same name — timings come from the subtitle file" onClick={() => choose("import-with-subtitles", subtitlePair)} />
          )}
          {offerAudio && (
            <Card
              title="Transcribe to draft"
              description={transcribeDescription}
              tone={description.hasTrm ? "border-indigo-500" : "border-blue-500"}
              onClick={() => choose("default-transcription", sequenceOptions())}
            />
          )}
        </div>
      </div>
    </div>
  );
}

/** A failed open or import, with the core's text, until dismissed. */
function ImportFailureNotice({ failure }: { failure: ImportFailure | null }) {
  if (!failure) return null;
  return (
    <div
      role="alert"
      className="fixed bottom-4 left-1/2 z-[1100] flex w-[min(36rem,calc(100vw-2rem))] -translate-x-1/2 items-start gap-3 rounded-lg border border-red-500/50 bg-card p-3 text-sm text-card-foreground shadow-xl"
      data-import-failure
    >
      <div className="min-w-0 grow">
        <p className="font-semibold text-red-400">{failure.title}</p>
        <p className="mt-1 break-words" data-import-failure-message>
          {failure.message}
        </p>
      </div>
      <button type="button" className="rounded border border-border px-2 py-0.5 hover:bg-muted" onClick={dismissImportFailure}>
        Dismiss
      </button>
    </div>
  );
}

/** Mounted once per page: takes the requests to open or import files and shows the dialog. */
export function ImportFlowsView() {
  const flow = useSyncExternalStore(subscribeImportFlows, getImportFlowState);

  useEffect(() => {
    const takePending = () => {
      const request = takePendingOpenRequest();
      void openOrImportPaths(request?.type === "open-audio" ? request.paths : []);
    };
    const onTrigger = () => takePending();
    window.addEventListener(WINDOW_EVENTS.triggerUpload, onTrigger);
    const stopUploads = onUploadRequest((detail) => {
      if (detail?.filePaths?.length) return void openOrImportPaths(detail.filePaths);
      const remembered = getImportFlowState().selection;
      (remembered ? Promise.resolve(remembered) : selectFiles())
        .then((paths) => {
          if (paths && paths.length > 0) return openOrImportPaths(paths);
        })
        .catch((error) => console.error("Upload failed:", error));
    });
    // a request made before this page mounted (the menu, a start with files)
    const pending = takePendingOpenRequest();
    if (pending) void openOrImportPaths(pending.type === "open-audio" ? pending.paths : []);
    return () => {
      window.removeEventListener(WINDOW_EVENTS.triggerUpload, onTrigger);
      stopUploads();
    };
  }, []);

  return (
    <>
      <AlignmentProgressOverlay open={flow.overlayOpen} />
      <ImportFailureNotice failure={flow.failure} />
      <UploadModal
        isOpen={flow.dialogOpen}
        filePaths={flow.selection ?? undefined}
        onClose={closeImportDialog}
        onSelect={(choice, options) =>
          void handleImportChoice(choice, options).catch((error) => console.error("Import failed:", error))
        }
      />
    </>
  );
}
