// The notice that word timings drift from the audio, with "Re-align now" and a dismiss button.
import { useRef, useState } from "react";
import { driftBannerText, type AlignmentDriftRecord } from "./alignmentDrift";

export interface AlignmentDriftBannerProps {
  drift: AlignmentDriftRecord;
  onRealign: () => Promise<unknown>;
  onDismiss: () => void;
}

export function AlignmentDriftBanner({ drift, onRealign, onDismiss }: AlignmentDriftBannerProps) {
  const [running, setRunning] = useState(false);
  const runningRef = useRef(false);
  const realign = async () => {
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(true);
    try {
      await onRealign();
      onDismiss();
    } catch (error) {
      console.error("[tavik:align] Re-align failed", error);
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  };
  return (
    <div className="flex items-start gap-2 rounded-md border border-amber-500 bg-amber-500/10 p-2 text-sm" role="alert" data-alignment-drift-banner>
      <p className="grow">{driftBannerText(drift)}</p>
      <button type="button" className="shrink-0 rounded border border-border px-2" disabled={running} onClick={() => void realign()}>
        {running ? (
          <>
            <span className="mr-1 inline-block animate-spin" aria-hidden="true">
              ◌
            </span>
            Re-aligning…
          </>
        ) : (
          "Re-align now"
        )}
      </button>
      <button type="button" className="shrink-0 px-1" aria-label="Dismiss" title="Dismiss" disabled={running} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
