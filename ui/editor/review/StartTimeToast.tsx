// The notice after the editor took the recording start from the transcript's file name, with Undo.
import { useState } from "react";
import type { RecordingTime } from "../../common/recordingTime";
import { formatRecordingTime } from "../../zevuzoreduz/trmSequence";
import { InDockTray } from "../layout/DockTray";

export interface StartTimeToastProps {
  parsedTime: RecordingTime;
  onUndo: () => void;
  onDismiss: () => void;
}

export function StartTimeToast({ parsedTime, onUndo, onDismiss }: StartTimeToastProps) {
  const [done, setDone] = useState(false);
  if (done || !parsedTime.detected || !parsedTime.timestamp) return null;
  const press = (action: () => void) => () => {
    setDone(true);
    action();
  };
  return (
    <InDockTray>
    <div className="flex items-center gap-2 rounded-md border border-border bg-card px-3 py-2 text-sm" role="status" data-start-time-toast>
      <span aria-hidden="true">🕒</span>
      <span>
        Start time set from filename · <span data-start-time-label>{formatRecordingTime(parsedTime)}</span>
      </span>
      <button type="button" className="underline" onClick={press(onUndo)}>
        Undo
      </button>
      <button type="button" title="Dismiss" aria-label="Dismiss start time notice" onClick={press(onDismiss)}>
        ×
      </button>
    </div>
    </InDockTray>
  );
}
