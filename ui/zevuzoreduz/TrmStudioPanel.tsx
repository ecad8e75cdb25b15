import { useState } from "react";
import { type CreateTrmReply, createTrmFromChannelMp3s, saveOutputPathWithDialog, selectFiles } from "../client";
import { baseName } from "./trmSequence";
import { createTrmProblem, describeCreatedTrm, EMPTY_SLOTS, firstMp3, type Slots } from "./trmStudioForm";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const button = "rounded-md border border-border px-2 py-1 text-xs hover:bg-muted disabled:opacity-50";

/** Builds a four-channel TRM from up to four MP3 files. */
export default function TrmStudioPanel({ compact = false }: { compact?: boolean }) {
  const [slots, setSlots] = useState<Slots>(EMPTY_SLOTS);
  const [outputPath, setOutputPath] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<CreateTrmReply | null>(null);

  const setSlot = (index: number, path: string | null) => {
    setSlots((current) => current.map((s, i) => (i === index ? path : s)) as Slots);
    setError(null);
    setResult(null);
  };
  const browse = async (index: number) => {
    const path = firstMp3(await selectFiles().catch(() => null));
    if (path) setSlot(index, path);
  };
  const chooseOutput = async () => {
    const path = await saveOutputPathWithDialog("combined.trm", "trm").catch(() => null);
    if (!path) return;
    setOutputPath(path);
    setError(null);
    setResult(null);
  };
  const create = async () => {
    const problem = createTrmProblem(slots, outputPath);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      setResult(await createTrmFromChannelMp3s(slots, outputPath));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="text-sm" data-trm-studio-panel>
      {!compact && (
        <header className="mb-3">
          <h2 className="text-lg font-semibold">TRM Studio</h2>
          <p className="text-muted-foreground">Build court-recorder TRM files from separate sources.</p>
        </header>
      )}
      <div className="mb-3 flex gap-1" role="tablist">
        <button type="button" role="tab" aria-selected="true" className="rounded-md bg-muted px-3 py-1">
          From MP3s
        </button>
        <button type="button" role="tab" aria-selected="false" disabled title="Coming soon" className="rounded-md px-3 py-1 opacity-50">
          Record
        </button>
      </div>
      <p className="mb-3 text-muted-foreground">
        Assign up to four MP3 files — one per channel. Empty slots become silence. Output is a 4-channel AAC <code>.trm</code> file.
      </p>
      <ul className="space-y-1">
        {slots.map((slot, i) => (
          <li key={i} className="flex items-center gap-2" data-trm-slot={i + 1}>
            <span className="w-10 font-semibold">Ch {i + 1}</span>
            <span className="min-w-0 flex-1 truncate" title={slot ?? undefined}>
              {slot ? baseName(slot) : "Silent"}
            </span>
            <button type="button" className={button} disabled={busy} onClick={() => void browse(i)}>
              Browse
            </button>
            {slot && (
              <button type="button" className={button} disabled={busy} aria-label={`Clear channel ${i + 1}`} onClick={() => setSlot(i, null)}>
                ×
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="mt-3 flex items-center gap-2">
        <span className="w-14 font-semibold">Output</span>
        <span className={`min-w-0 flex-1 truncate ${outputPath ? "" : "text-muted-foreground"}`} data-trm-output>
          {outputPath || "combined.trm"}
        </span>
        <button type="button" className={button} disabled={busy} onClick={() => void chooseOutput()}>
          Save as…
        </button>
      </div>
      <button
        type="button"
        className="mt-3 rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
        disabled={busy || !slots.some(Boolean) || !outputPath.trim()}
        onClick={() => void create()}
      >
        {busy ? (
          <span className="inline-flex items-center gap-2">
            <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
            Creating TRM…
          </span>
        ) : (
          "Create TRM"
        )}
      </button>
      {error && (
        <p className="mt-3 rounded-md border border-red-700 bg-red-950/60 px-3 py-2 text-red-200" role="alert">
          {error}
        </p>
      )}
      {result && (
        <div className="mt-3 rounded-md border border-border px-3 py-2" data-trm-result>
          <p className="font-semibold">TRM created</p>
          <p className="break-all">{result.outputPath}</p>
          <p className="text-muted-foreground">{describeCreatedTrm(result)}</p>
        </div>
      )}
    </div>
  );
}
