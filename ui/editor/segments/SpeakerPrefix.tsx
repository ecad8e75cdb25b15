// The speaker label in front of a row, with its rename popover: opened by a double-click (manual)
// or by a speaker handoff (automatic, once each time it is asked for).
import { useEffect, useId, useRef, useState } from "react";
import { stripBreakSigns } from "../document/words";
import { allChannelButton, prefixLabel, type RenameScope, renameDecision, uniqueSuggestions } from "./rowModel";

export interface SpeakerPrefixProps {
  speaker: string;
  /** The block's uniform channel, for renaming the whole channel. */
  uniformChannel?: number;
  suggestions?: readonly string[];
  onRename?(rename: { newLabel: string; scope: RenameScope }): void;
  autoOpenRename?: boolean;
  suggestedLabel?: string;
  onDismissRename?(): void;
}

export function SpeakerPrefix(props: SpeakerPrefixProps) {
  const label = prefixLabel(props.speaker);
  const [open, setOpen] = useState<null | "manual" | "automatic">(null);
  const [text, setText] = useState(label);
  const inputRef = useRef<HTMLInputElement | null>(null);
  const listId = useId();
  const canRename = !!props.onRename;

  useEffect(() => {
    if (!props.autoOpenRename || !canRename) return;
    setText(stripBreakSigns(props.suggestedLabel ?? "").trim() || label);
    setOpen("automatic");
    // eslint-disable-next-line react-hooks/exhaustive-deps -- opens once each time the request turns on
  }, [props.autoOpenRename]);
  useEffect(() => {
    if (open) inputRef.current?.focus();
  }, [open]);

  const close = () => {
    setOpen(null);
    props.onDismissRename?.();
  };
  const apply = (scope: RenameScope) => {
    const decision = renameDecision(text, scope, label);
    if (decision.kind === "none") return;
    if (decision.kind === "rename") props.onRename?.({ newLabel: decision.newLabel, scope: decision.scope });
    close();
  };
  const allCh = allChannelButton(props.uniformChannel);
  const automatic = open === "automatic";

  return (
    <span className="proofreader-speaker-prefix relative">
      <span
        className="font-bold"
        data-proofreader-speaker-label
        title={canRename ? `${label} — double-click to rename` : undefined}
        onDoubleClick={(e) => {
          if (!canRename) return;
          e.stopPropagation();
          setText(label);
          setOpen("manual");
        }}
      >
        {label}
      </span>
      {": "}
      {open && (
        <span
          role="dialog"
          data-speaker-rename-popover
          className="absolute top-full left-0 z-30 mt-1 flex w-72 flex-col gap-2 rounded-md border border-gray-700 bg-gray-900 p-2 text-sm font-normal shadow-lg"
          onClick={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              close();
            }
          }}
        >
          {automatic && <span className="text-gray-300">Who is speaking from here?</span>}
          <label className="sr-only" htmlFor={`${listId}-input`}>
            Rename speaker
          </label>
          <input
            id={`${listId}-input`}
            ref={inputRef}
            list={`${listId}-list`}
            className="rounded border border-gray-600 bg-gray-800 px-2 py-1 text-gray-100"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                apply("segment");
              }
            }}
          />
          <datalist id={`${listId}-list`}>
            {uniqueSuggestions(props.suggestions ?? []).map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
          <span className="flex justify-end gap-1">
            <button type="button" className="rounded bg-sky-600 px-2 py-0.5 text-white" onClick={() => apply("segment")}>
              {automatic ? "Confirm" : "This segment"}
            </button>
            {!automatic && (
              <button type="button" className="rounded border border-gray-600 px-2 py-0.5 disabled:opacity-40" disabled={!allCh.enabled} onClick={() => apply("allChannel")}>
                {allCh.text}
              </button>
            )}
            <button type="button" className="rounded border border-gray-600 px-2 py-0.5" onClick={close}>
              {automatic ? "Keep default" : "Cancel"}
            </button>
          </span>
        </span>
      )}
    </span>
  );
}
