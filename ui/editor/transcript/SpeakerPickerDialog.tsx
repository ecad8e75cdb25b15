// "Who is speaking?": assigns a speaker to the block at the playhead (or an explicit block),
// for this segment or for every word with the block's label on its channel.
import { useEffect, useId, useState } from "react";
import type { RenameScope } from "../segments/rowModel";
import { type PickerModel, pickerName } from "./speakerPicker";

export interface SpeakerPickerDialogProps {
  model: PickerModel;
  onAssign(assign: { newLabel: string; scope: RenameScope }): void;
  onClose(): void;
}

const SCOPES: { scope: RenameScope; label: string }[] = [
  { scope: "segment", label: "This segment only" },
  { scope: "allChannel", label: "All words with this speaker label on the channel" },
];

export function SpeakerPickerDialog({ model, onAssign, onClose }: SpeakerPickerDialogProps) {
  // chosen once per opening: the suggestions follow the playhead, these stay
  const [chosen, setChosen] = useState<string | undefined>(() => model.suggestions[0]);
  const [typed, setTyped] = useState("");
  const [scope, setScope] = useState<RenameScope>("segment");
  const listId = useId();
  const titleId = useId();
  const name = pickerName(typed, chosen);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center" data-speaker-picker>
      <button type="button" aria-label="Close speaker picker" tabIndex={-1} className="absolute inset-0 cursor-default bg-black/50" onClick={onClose} />
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className="relative w-full max-w-md rounded-lg border border-border bg-card p-4 text-sm text-card-foreground shadow-xl">
        <div className="flex items-start justify-between">
          <h2 id={titleId} className="text-base font-semibold">
            Who is speaking?
          </h2>
          <button type="button" aria-label="Close" title="Close" className="px-1 text-muted-foreground" onClick={onClose}>
            ×
          </button>
        </div>
        <p className="mt-1 font-mono text-xs text-muted-foreground" data-speaker-picker-playhead>
          {model.playheadLine}
        </p>
        <p className="mt-1 text-xs">Current segment: {model.currentSpeaker}</p>
        <div className="mt-3 flex flex-wrap gap-1.5">
          {model.suggestions.length === 0 ? (
            <p className="text-xs text-muted-foreground">No suggestions — type a name below.</p>
          ) : (
            model.suggestions.map((s) => (
              <button
                key={s}
                type="button"
                aria-pressed={s === chosen && !typed.trim()}
                className={`rounded border px-2 py-0.5 ${s === chosen && !typed.trim() ? "border-sky-500 bg-sky-600/30" : "border-border"}`}
                onClick={() => {
                  setChosen(s);
                  setTyped("");
                }}
              >
                {s}
              </button>
            ))
          )}
        </div>
        <label className="mt-3 block text-xs">
          Or type a name
          <input
            className="mt-1 block w-full rounded border border-border bg-background px-2 py-1 text-sm"
            placeholder="Speaker name"
            list={listId}
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && name) {
                e.preventDefault();
                onAssign({ newLabel: name, scope });
              }
            }}
          />
          <datalist id={listId}>
            {model.suggestions.map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
        </label>
        <fieldset className="mt-3">
          <legend className="text-xs">Apply to</legend>
          {SCOPES.map((s) => (
            <label key={s.scope} className="mt-1 flex items-center gap-2 text-xs">
              <input type="radio" name={`${listId}-scope`} checked={scope === s.scope} onChange={() => setScope(s.scope)} />
              {s.label}
            </label>
          ))}
        </fieldset>
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" className="rounded border border-border px-3 py-1" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="rounded bg-sky-600 px-3 py-1 text-white disabled:opacity-50" disabled={!name} onClick={() => onAssign({ newLabel: name, scope })}>
            Assign speaker
          </button>
        </div>
      </div>
    </div>
  );
}
