// A recording start found in the transcript's file name becomes the scheduled start while none is
// set, the page is not in setup mode and the detection was not dismissed; the toast shows it with Undo.
import { useEffect, useMemo } from "react";
import { parseRecordingTimeFromFilename } from "../../common/recordingTime";
import { recordingTimeIso } from "../../zevuzoreduz/trmSequence";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { startTimeToastVisible } from "./recordingStart";

export function useStartTimeDetection(editor: TranscriptEditorState, setupMode: boolean) {
  const filename = editor.transcript?.filename ?? "";
  const parsedTime = useMemo(() => parseRecordingTimeFromFilename(filename), [filename]);
  const detectedStart = recordingTimeIso(parsedTime);
  const { startTimeDetectionDismissed: dismissed, setScheduledStartAt, dismissStartTimeDetection, sample } = editor;
  const scheduledStartAt = editor.record.scheduledStartAt;
  const hasStart = !!scheduledStartAt;
  useEffect(() => {
    if (detectedStart && !dismissed && !hasStart && !setupMode && !sample) setScheduledStartAt(detectedStart);
  }, [detectedStart, dismissed, hasStart, setupMode, sample, setScheduledStartAt]);
  return {
    parsedTime,
    toastShown: startTimeToastVisible({ parsedTime, scheduledStartAt, dismissed, audioReadyShown: setupMode }),
    undo: () => {
      setScheduledStartAt(null);
      dismissStartTimeDetection();
    },
    dismiss: dismissStartTimeDetection,
  };
}
