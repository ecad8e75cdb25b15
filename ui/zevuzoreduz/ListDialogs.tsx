// The list page's two dialogs: readiness before the proofreader opens, and the Q&A result.
import type { ReactNode } from "react";
import { useEscapeKey } from "../common/useEscapeKey";
import type { GateView } from "./readinessGate";
import { overallReadiness } from "./listPage";

function Backdrop({ onClick, children, label }: { onClick: () => void; children: ReactNode; label: string }) {
  useEscapeKey(onClick);
  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 backdrop-blur-sm" onClick={onClick}>
      <div role="dialog" aria-modal="true" aria-label={label} className="w-full max-w-lg rounded-lg border border-border bg-card p-5 text-card-foreground shadow-xl" onClick={(e) => e.stopPropagation()}>
        {children}
      </div>
    </div>
  );
}

function Check({ done, label }: { done: boolean; label: string }) {
  return (
    <li className="flex items-center gap-2" data-check={done ? "done" : "pending"}>
      <span aria-hidden="true">{done ? "✓" : "🕒"}</span>
      {label}
    </li>
  );
}

export function ReadinessDialog({ gate, onOpenAnyway, onRetryPeaks, onCancel }: { gate: GateView; onOpenAnyway: () => void; onRetryPeaks: () => void; onCancel: () => void }) {
  const state = gate.readiness;
  if (!gate.dialogOpen || !state) return null;
  const filename = String(state.transcript.filename ?? "");
  const percent = overallReadiness(state);
  const missingPeaks = !state.hasWaveformPeaks || (state.isTRM && !state.hasChannelData);
  const button = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted";
  return (
    <Backdrop onClick={onCancel} label="Preparing transcript for proofreading…">
      <div data-readiness-dialog>
        <div className="flex items-center gap-2 font-semibold">
          <span aria-hidden="true" className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-sky-400 border-t-transparent" />
          Preparing transcript for proofreading…
        </div>
        <p className="mt-1 truncate text-sm text-muted-foreground" title={filename}>
          {filename}
        </p>
        <p className="mt-3 text-sm">
          We are making sure the base text, waveform, and{state.isTRM ? " per-channel TRM data " : " audio waveform "}are ready before opening the proofreader.
        </p>
        <ul className="mt-3 space-y-1 text-sm">
          <Check done={state.hasText} label="Transcript text" />
          <Check done={state.hasWaveformPeaks} label="Waveform peaks" />
          {state.isTRM && <Check done={state.hasChannelData} label="Per‑channel TRM splits & peaks" />}
        </ul>
        <div className="mt-3 text-sm">
          <div className="flex justify-between">
            <span>Overall readiness</span>
            <span data-readiness-percent>{percent}%</span>
          </div>
          <div className="mt-1 h-2 rounded bg-muted">
            <div className="h-2 rounded bg-sky-400" style={{ width: `${percent}%` }} />
          </div>
        </div>
        {gate.activity.length > 0 && (
          <div className="mt-3">
            <p className="text-xs font-semibold">Activity (this screen)</p>
            <ul className="mt-1 max-h-32 overflow-auto font-mono text-[11px] text-muted-foreground" data-readiness-activity>
              {gate.activity.map((line, i) => (
                <li key={i}>{line}</li>
              ))}
            </ul>
          </div>
        )}
        <p className="mt-3 text-xs text-yellow-300">
          {gate.notice
            ? `${gate.notice} Open anyway to read/edit text.`
            : 'Preparing usually finishes automatically. If it stays here, use "Open anyway" — the proofreader can build waveforms on open.'}
        </p>
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" className={button} onClick={onOpenAnyway}>
            Open anyway
          </button>
          {missingPeaks && (
            <button type="button" className={button} onClick={onRetryPeaks}>
              Retry peaks
            </button>
          )}
          <button type="button" className={button} onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </Backdrop>
  );
}

export function QaFormatDialog({ text, onClose }: { text: string | null; onClose: () => void }) {
  if (text === null) return null;
  return (
    <Backdrop onClick={onClose} label="Q&A format">
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">Q&amp;A format</h2>
        <button type="button" aria-label="Close dialog" className="px-2 text-lg" onClick={onClose}>
          ×
        </button>
      </div>
      <textarea readOnly spellCheck={false} className="mt-3 h-72 w-full rounded-md border border-border bg-background p-2 font-mono text-xs" value={text} data-qa-text />
      <div className="mt-3 flex justify-end">
        <button type="button" className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted" onClick={onClose}>
          Close
        </button>
      </div>
    </Backdrop>
  );
}
