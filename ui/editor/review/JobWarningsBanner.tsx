// "Check this job before proofreading": the pipeline run's warnings over the transcript, with a way
// to the review issues and a dismiss (an acknowledgement when a warning is high).
import type { JobWarning } from "./jobWarnings";

export interface JobWarningsBannerProps {
  warnings: readonly JobWarning[];
  onOpenReviewIssues(): void;
  onDismiss(): void;
  requireAcknowledge?: boolean;
}

export function JobWarningsBanner({ warnings, onOpenReviewIssues, onDismiss, requireAcknowledge = false }: JobWarningsBannerProps) {
  if (warnings.length === 0) return null;
  const urgent = warnings.some((w) => w.severity === "high");
  const tone = urgent ? "border-rose-500 bg-rose-500/10" : "border-amber-500 bg-amber-500/10";
  return (
    <div className={`mt-2 flex items-start gap-2 rounded-md border p-3 text-sm ${tone}`} role="alert" data-job-warnings-banner={urgent ? "high" : "medium"}>
      <div className="grow">
        <p className="font-semibold">Check this job before proofreading</p>
        <ul className="mt-1 list-disc pl-5">
          {warnings.map((w) => (
            <li key={w.id} data-job-warning={w.id}>
              {w.message}
            </li>
          ))}
        </ul>
        <div className="mt-2 flex gap-2">
          <button type="button" className="rounded border border-border px-2 py-0.5" onClick={onOpenReviewIssues}>
            Open review issues
          </button>
          <button type="button" className="rounded border border-border px-2 py-0.5" onClick={onDismiss}>
            {requireAcknowledge ? "Acknowledge" : "Dismiss"}
          </button>
        </div>
      </div>
      {!requireAcknowledge && (
        <button type="button" className="shrink-0 px-1" aria-label="Dismiss" title="Dismiss" onClick={onDismiss}>
          ×
        </button>
      )}
    </div>
  );
}
