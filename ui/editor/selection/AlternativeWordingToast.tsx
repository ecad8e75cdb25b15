// The notice that a re-transcribed stretch is ready, with its text and the ways to use it.
import { InDockTray } from "../layout/DockTray";
import { type AlternativeToast, alternativeRangeText } from "./alternatives";

export interface AlternativeWordingToastProps {
  toast: AlternativeToast;
  onUse: () => void;
  onView: () => void;
  onDismiss: () => void;
}

export function AlternativeWordingToast({ toast, onUse, onView, onDismiss }: AlternativeWordingToastProps) {
  return (
    <InDockTray end>
    <div className="w-80 max-w-full rounded-md border border-border bg-card p-3 text-sm" role="status" data-alternative-toast={toast.id}>
      <div className="flex items-start gap-2">
        <p className="grow font-semibold">New transcription ready</p>
        <button type="button" title="Dismiss" aria-label="Dismiss" onClick={onDismiss}>
          ×
        </button>
      </div>
      <p className="mt-1" data-alternative-text>
        {toast.text || "(no words recognised)"}
      </p>
      <p className="mt-1 text-xs text-muted-foreground">{alternativeRangeText(toast.range)}</p>
      <div className="mt-2 flex gap-2">
        <button type="button" className="rounded border border-border px-2" onClick={onUse}>
          Use this wording
        </button>
        <button type="button" className="rounded border border-border px-2" onClick={onView}>
          View below
        </button>
      </div>
    </div>
    </InDockTray>
  );
}
