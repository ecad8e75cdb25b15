// The recording's wall-clock start in its compact form: found in the audio file's name, editable,
// clearable. It shows local time and hands UTC ISO text (or null) to the page.
import { useEffect, useState } from "react";
import { compactView, detectedStartOf, fromLocalInputValue, startLabel, toLocalInputValue } from "./recordingStart";

export interface RecordingStartFieldProps {
  primaryAudioPath?: string | null;
  scheduledStartAt: string | null;
  onScheduledStartAtChange: (iso: string | null) => void;
}

const linkClass = "text-xs underline";

export function RecordingStartField({ primaryAudioPath, scheduledStartAt, onScheduledStartAtChange }: RecordingStartFieldProps) {
  const [touched, setTouched] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const detected = detectedStartOf(primaryAudioPath);
  const detectedIso = detected?.iso ?? null;

  // until the user edits or clears the field, a start found in the file name becomes the start;
  // a start already set (stored on an earlier visit) is never replaced by it
  useEffect(() => {
    if (!touched && detectedIso && !scheduledStartAt) onScheduledStartAtChange(detectedIso);
  }, [detectedIso, touched]); // eslint-disable-line react-hooks/exhaustive-deps -- only a new detection hands the start over, not every change of the start

  // the set start's own label, so a changed start never shows the file name's time
  const label = scheduledStartAt ? startLabel(scheduledStartAt) : (detected?.label ?? "");
  const clear = () => {
    setTouched(true);
    setExpanded(false);
    onScheduledStartAtChange(null);
  };
  const view = compactView({ expanded, touched, scheduledStartAt, detectedIso });

  if (view === "offer") {
    return (
      <button type="button" className={linkClass} onClick={() => setExpanded(true)} data-recording-start="offer">
        Optional: set recording start time
      </button>
    );
  }
  if (view === "fromFilename" || view === "set") {
    return (
      <div className="flex flex-wrap items-center gap-2 text-xs" data-recording-start={view}>
        <span>
          Recording start <span data-recording-start-label>{label}</span>
          {view === "fromFilename" && " · from filename"}
        </span>
        <button type="button" className={linkClass} onClick={() => setExpanded(true)}>
          Change
        </button>
        <button type="button" className={linkClass} onClick={clear}>
          Clear
        </button>
      </div>
    );
  }
  return (
    <div className="space-y-1 text-xs" data-recording-start="form">
      <div className="flex items-center gap-2">
        <span className="font-semibold">Recording start time</span>
        <button type="button" className={linkClass} onClick={() => setExpanded(false)}>
          Collapse
        </button>
      </div>
      <div className="flex items-center gap-1">
        <input
          type="datetime-local"
          className="rounded border border-border bg-background px-1"
          aria-label="Recording start time"
          value={toLocalInputValue(scheduledStartAt)}
          onChange={(e) => {
            setTouched(true);
            onScheduledStartAtChange(fromLocalInputValue(e.target.value));
          }}
        />
        {scheduledStartAt && (
          <button type="button" className="px-1" title="Clear start time" aria-label="Clear start time" onClick={clear}>
            ×
          </button>
        )}
      </div>
    </div>
  );
}
