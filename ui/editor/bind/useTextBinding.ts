// The page's side of binding a text: setup mode and its session flag, which text tool is open
// ("bind" or "asr-import"), the pending text handed over by an import, and the apply that stores
// the bound words.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ensureTavikDocument, scheduleTavikDocumentSync } from "../../client";
import type { AlignedWord } from "../../alignment/types";
import { isTrmFile } from "../../common/recordingTime";
import { analyzeTrmSelection, sourceAudioPathsOfTranscript, type TrmSequenceAnalysis } from "../../zevuzoreduz/trmSequence";
import { type EditorWord, toEditorWord } from "../document/words";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import type { AsrImportStep } from "./AsrImportDialog";
import { addTextOffered, isSetupMode, readSetupDismissed, storeSetupDismissed } from "./setupMode";

export type TextToolMode = "bind" | "asr-import";

interface BoundWordsTarget {
  transcriptId: string;
  listenTrailOff: () => void;
  /** True once the words are stored. */
  saveWordsNow: (words: EditorWord[]) => Promise<boolean>;
  /** The row's status, through the row's owner. */
  writeStatus: (status: string) => Promise<void>;
  reload: () => Promise<unknown>;
}

/** Stores a bound text's words at once and marks the transcript complete; the package follows on its own. */
async function applyBoundWords(target: BoundWordsTarget, words: readonly AlignedWord[]): Promise<void> {
  target.listenTrailOff();
  // a refused save stops here, so the transcript is not marked complete without its words; the
  // dialog shows its own failure text
  if (!(await target.saveWordsNow(words.map((w) => toEditorWord(w))))) throw new Error();
  await target.writeStatus("COMPLETED");
  scheduleTavikDocumentSync(target.transcriptId, 0);
  // the package may not be buildable here yet; the words are stored either way
  await ensureTavikDocument(target.transcriptId).catch(() => null);
  await target.reload();
}

export function useTextBinding(editor: TranscriptEditorState) {
  const { transcriptId, saveWordsNow, rowWrites, reloadRow, setPreference } = editor;
  const [dismissed, setDismissed] = useState(() => readSetupDismissed(transcriptId));
  const [toolMode, setToolMode] = useState<TextToolMode | null>(null);
  const [initialTextPath, setInitialTextPath] = useState<string | undefined>(undefined);
  const [asrInitialStep, setAsrInitialStep] = useState<AsrImportStep>("choose");
  const wordCount = editor.record.words.length;
  const conditions = { wordCount, dismissed, primaryAudioPath: editor.primaryAudioPath };
  const setupMode = isSetupMode({
    ...conditions,
    loaded: !editor.loading,
    hasRow: !!editor.transcript,
    sample: editor.sample,
    status: editor.transcript?.status,
  });

  // several source recordings are summarised as the import would join them, only while the panel shows
  const sources = useMemo(() => sourceAudioPathsOfTranscript(editor.transcript), [editor.transcript]);
  const [trmAnalysis, setTrmAnalysis] = useState<TrmSequenceAnalysis | null>(null);
  const [trmAnalysisLoading, setTrmAnalysisLoading] = useState(false);
  const analyse = setupMode && sources.length > 1;
  useEffect(() => {
    if (!analyse) return;
    let current = true;
    setTrmAnalysisLoading(true);
    analyzeTrmSelection(sources)
      .then((a) => current && setTrmAnalysis(a))
      .catch((error) => console.warn("[tavik:fe] TRM selection analysis failed", error))
      .finally(() => current && setTrmAnalysisLoading(false));
    return () => {
      current = false;
    };
  }, [analyse, sources]);
  const trm = { trmSourceCount: sources.length, hasTrmSource: sources.some(isTrmFile), trmAnalysis, trmAnalysisLoading };

  // a text handed over by the import opens the binding dialog with it, once
  const pendingPath = editor.bindTextPath;
  const pendingTaken = useRef(false);
  useEffect(() => {
    if (!pendingPath || pendingTaken.current) return;
    pendingTaken.current = true;
    setInitialTextPath(pendingPath);
    setToolMode("bind");
  }, [pendingPath]);

  const keepListening = useCallback(() => {
    storeSetupDismissed(transcriptId, true);
    setDismissed(true);
  }, [transcriptId]);
  /** The tools' "Add text": the audio-ready panel comes back. */
  const addText = useCallback(() => {
    storeSetupDismissed(transcriptId, false);
    setDismissed(false);
  }, [transcriptId]);
  /** "asr-import" opens at its import step from the panel and the bind dialog, at its first step otherwise. */
  const openTool = useCallback((mode: TextToolMode, asrStep: AsrImportStep = "choose") => {
    setAsrInitialStep(asrStep);
    setToolMode(mode);
  }, []);
  const closeTool = useCallback(() => {
    setToolMode(null);
    setInitialTextPath(undefined);
  }, []);
  const apply = useCallback(
    async (words: readonly AlignedWord[]) => {
      await applyBoundWords({ transcriptId, listenTrailOff: () => setPreference("listenTrailEnabled", false), saveWordsNow, writeStatus: rowWrites.status, reload: reloadRow }, words);
      closeTool();
    },
    [transcriptId, saveWordsNow, rowWrites, reloadRow, setPreference, closeTool],
  );

  return { setupMode, trm, addTextShown: addTextOffered(conditions), toolMode, initialTextPath, asrInitialStep, keepListening, addText, openTool, closeTool, apply };
}

/** @public The tools sidebar takes the page's `addText` and `openTool` from it. */
export type TextBindingState = ReturnType<typeof useTextBinding>;
