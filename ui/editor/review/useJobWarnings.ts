// The page's job checks: recomputed from the row whenever its inputs change, dismissed (or
// acknowledged) for the rest of the browser session per transcript.
import { useCallback, useMemo, useState } from "react";
import type { Transcript } from "../../client";
import { parseNotesJson } from "../../alignment/notes";
import { perTranscriptKey, readStored, SESSION_KEY_PREFIXES, writeStored } from "../../common/storage";
import { computeJobWarnings, type JobWarningsResult, textImportWarningInputs } from "./jobWarnings";

const dismissKey = (transcriptId: string) => perTranscriptKey(SESSION_KEY_PREFIXES.openJobQualityDismiss, transcriptId);

export function useJobWarnings(
  transcriptId: string | null,
  row: Transcript | null,
  wordCount: number,
  durationSec: number | null | undefined,
): JobWarningsResult & { dismissed: boolean; dismiss(): void } {
  const [dismissed, setDismissed] = useState(() => !!transcriptId && readStored("session", dismissKey(transcriptId)) === "1");
  const notes = row?.notesJson ?? row?.notes_json;
  const result = useMemo(() => {
    const textImport = parseNotesJson(typeof notes === "string" ? notes : null).textImport;
    return computeJobWarnings({
      wordCount,
      durationSec: durationSec && durationSec > 0 ? durationSec : 0,
      stepResultsRaw: row?.stepResults,
      chunkProgressRaw: row?.chunkProgress,
      ...textImportWarningInputs(textImport),
    });
  }, [notes, row?.stepResults, row?.chunkProgress, wordCount, durationSec]);
  const dismiss = useCallback(() => {
    if (transcriptId) writeStored("session", dismissKey(transcriptId), "1");
    setDismissed(true);
  }, [transcriptId]);
  return { ...result, dismissed, dismiss };
}
