// The editor page's notices over the transcript: audio that cannot play, the processing strip with
// its progress, and the notes while audio is prepared or the transcript is still being written.
const spinner = <span className="inline-block h-4 w-4 shrink-0 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />;

export function AudioUnavailableBanner({ error, onRetry }: { error: string; onRetry: () => void }) {
  return (
    <div className="mb-3 rounded-md border border-red-500/40 bg-red-500/10 p-3 text-sm" role="alert" data-audio-unavailable>
      <p className="font-semibold">Audio unavailable</p>
      <p className="mt-1">{error}</p>
      <button type="button" className="mt-2 rounded border border-border px-2 py-1" onClick={onRetry}>
        Rebuild TRM / retry audio
      </button>
      <p className="mt-2 text-xs text-muted-foreground">Tip: export or share a self-contained .tavik package so paths and media stay together.</p>
    </div>
  );
}

/** The progress of a number held to 0–100 %; none for anything else. */
function progressOf(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : null;
}

export function ProcessingStrip({ stepLabel, progressPercent }: { stepLabel: string | undefined; progressPercent: unknown }) {
  const progress = progressOf(progressPercent);
  return (
    <div className="mb-2 rounded-md border border-border bg-card px-3 py-2 text-sm" role="status" data-processing-strip>
      <div className="flex items-center gap-2">
        {spinner}
        <span>{stepLabel ? `Current step: ${stepLabel}` : "Transcription in progress…"}</span>
        {typeof progressPercent === "number" && Number.isFinite(progressPercent) && <span className="ml-auto tabular-nums">{Math.round(progressPercent)}%</span>}
      </div>
      {progress !== null && (
        <div className="mt-1 h-1 overflow-hidden rounded bg-muted">
          <div className="h-full bg-sky-500" style={{ width: `${progress}%` }} />
        </div>
      )}
    </div>
  );
}

export function AudioPrepNotice() {
  return (
    <p className="mb-2 flex items-center gap-2 text-sm text-muted-foreground" role="status" data-audio-prep>
      {spinner}
      Preparing audio and waveform… you can listen while this finishes.
    </p>
  );
}

export function ProcessingNotice({ stepLabel }: { stepLabel: string | undefined }) {
  return (
    <p className="mb-2 flex items-center gap-2 text-sm text-muted-foreground" data-processing-note>
      {spinner}
      <span>
        Processing… transcript updates continuously. Waveforms may take a moment; if unavailable, you can still edit text.
        {stepLabel ? ` (${stepLabel})` : ""}
      </span>
    </p>
  );
}

/** Typing the application had journalled but not saved when it last ended was put back. */
export function RecoveredTypingNotice({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <p className="mb-2 flex items-center gap-2 rounded border border-amber-300 bg-amber-50 px-2 py-1 text-sm text-amber-900" role="status" data-recovered-typing>
      <span>{text}</span>
      <button type="button" className="ml-auto text-xs underline" onClick={onDismiss}>
        Dismiss
      </button>
    </p>
  );
}
