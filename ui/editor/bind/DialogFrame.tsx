// The frame both text dialogs share: a modal over the page with its title, a close button, one
// error line and the warnings of its review.
import type { ReactNode } from "react";
import { failureText } from "../../common/failureText";
import { useEscapeKey } from "../../common/useEscapeKey";

/** A dialog action under its busy flag; its failure becomes the dialog's one error line. */
export async function runBusy(setBusy: (busy: boolean) => void, setError: (error: string | null) => void, fallback: string, action: () => Promise<void>): Promise<void> {
  setError(null);
  setBusy(true);
  try {
    await action();
  } catch (e) {
    setError(failureText(e, fallback));
  } finally {
    setBusy(false);
  }
}

export function Spinner() {
  return <span aria-hidden="true" className="mr-1 inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" />;
}

export interface DialogFrameProps {
  /** The data attribute naming the dialog; its value is the step. */
  marker: string;
  step: string;
  title: string;
  /** Without it the dialog has no close button. */
  onClose?: () => void;
  error: string | null;
  warnings: readonly string[];
  children: ReactNode;
}

export function DialogFrame({ marker, step, title, onClose, error, warnings, children }: DialogFrameProps) {
  useEscapeKey(onClose ?? (() => {}), !!onClose);
  const titleId = `${marker}-title`;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40" {...{ [`data-${marker}`]: step }}>
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="max-h-[90vh] w-full max-w-xl overflow-y-auto rounded-lg bg-card p-4 text-card-foreground">
        <div className="mb-2 flex items-center justify-between">
          <h2 id={titleId} className="text-lg font-semibold">{title}</h2>
          {onClose && (
            <button type="button" aria-label="Close" onClick={onClose}>
              ×
            </button>
          )}
        </div>
        {error && <p className="mb-2 rounded border border-amber-400 bg-amber-50 px-2 py-1 text-sm text-amber-900" data-dialog-error>{error}</p>}
        {warnings.length > 0 && (
          <ul className="mb-2 list-disc pl-5 text-sm text-amber-700" data-dialog-warnings>
            {warnings.map((w) => <li key={w}>{w}</li>)}
          </ul>
        )}
        {children}
      </div>
    </div>
  );
}
