// The last cloud sync's result: skipped push, billing, accepted rows and row errors. Mounted once
// in the page layout; the sync button opens it.
import { useEscapeKey } from "../common/useEscapeKey";
import type { ReactNode } from "react";
import { setSyncSummaryOpen } from "./syncState";
import { acceptedRows, billingRows, shownErrors, skippedText } from "./syncView";
import { useMerrowSyncState, useSyncSummaryOpen } from "./useMerrowSync";

const close = () => setSyncSummaryOpen(false);

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mt-4">
      <h3 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h3>
      {children}
    </section>
  );
}

export function SyncSummaryDialog() {
  const open = useSyncSummaryOpen();
  const { lastSummary: summary } = useMerrowSyncState();
  useEscapeKey(close, open && !!summary);
  if (!open || !summary) return null;
  const accepted = acceptedRows(summary);
  const errors = shownErrors(summary.errors);
  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center">
      <button type="button" aria-label="Close sync summary" className="absolute inset-0 bg-black/60 backdrop-blur-sm" onClick={close} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Cloud sync result"
        data-sync-summary
        className="relative max-h-[80vh] w-full max-w-lg overflow-auto rounded-lg border border-border bg-card p-5 text-sm text-card-foreground shadow-xl"
      >
        <h2 className="text-base font-semibold">Cloud sync result</h2>
        <p className="text-xs text-muted-foreground">{new Date(summary.at).toLocaleString()}</p>
        {summary.skipped && (
          <p className="mt-3 text-amber-400" data-sync-skipped>
            {skippedText(summary)}
          </p>
        )}
        {summary.billing && (
          <Section title="Billing">
            <dl className="mt-1 grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5" data-sync-billing>
              {billingRows(summary.billing).map((row) =>
                row.value === undefined ? (
                  <dt key={row.label} className="col-span-2 text-amber-400" data-billing-row={row.label}>
                    {row.label}
                  </dt>
                ) : (
                  <div key={row.label} className="contents" data-billing-row={row.label}>
                    <dt className="text-muted-foreground">{row.label}</dt>
                    <dd>{row.value}</dd>
                  </div>
                ),
              )}
            </dl>
          </Section>
        )}
        <Section title="Accepted">
          {accepted.length === 0 ? (
            <p className="mt-1 text-muted-foreground">No rows accepted in this batch.</p>
          ) : (
            <dl className="mt-1 grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5" data-sync-accepted>
              {accepted.map(([kind, count]) => (
                <div key={kind} className="contents" data-accepted-row={kind}>
                  <dt className="text-muted-foreground">{kind}</dt>
                  <dd className="tabular-nums">{count}</dd>
                </div>
              ))}
            </dl>
          )}
        </Section>
        {summary.errors.length > 0 && (
          <Section title="Errors">
            <ul className="mt-1 space-y-1" data-sync-errors>
              {errors.shown.map((error, index) => (
                <li key={index} data-sync-error>
                  <code className="text-xs text-muted-foreground">{error.path}</code> <span className="text-red-400">{error.message}</span>
                </li>
              ))}
            </ul>
            {errors.more && <p className="mt-1 text-muted-foreground">{errors.more}</p>}
          </Section>
        )}
        <div className="mt-5 flex justify-end">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 hover:bg-muted" onClick={close}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
