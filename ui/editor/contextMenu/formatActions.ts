// The selection's formatting actions, one table for the context menu and the floating Format list,
// with busy flags per action that both share.
import { useCallback, useRef, useState } from "react";
import type { TranscriptTextSelection } from "../segments/textSelectionRegistry";

export interface FormatHandlers {
  onCopyQA(selection: TranscriptTextSelection): unknown;
  onApplyQA(selection: TranscriptTextSelection, mode: "llm" | "regex"): unknown;
  onCopyCourtFormat?(selection: TranscriptTextSelection): unknown;
  onApplyCourtFormat?(selection: TranscriptTextSelection): unknown;
  onApplyAustralianSpelling?(selection: TranscriptTextSelection): unknown;
}

export type FormatActionId = "copyQa" | "applyQaLlm" | "applyQaRegex" | "australianSpelling" | "copyCourt" | "applyCourt";

interface FormatAction {
  id: FormatActionId;
  label: string;
  /** The handler's call, or none when the page gives no handler. */
  bind(h: FormatHandlers): ((s: TranscriptTextSelection) => unknown) | undefined;
  /** Shown after the separator, with the optional handlers. */
  optional: boolean;
}

export const FORMAT_ACTIONS: readonly FormatAction[] = [
  { id: "copyQa", label: "Copy as Q&A", bind: (h) => (s) => h.onCopyQA(s), optional: false },
  { id: "applyQaLlm", label: "Apply Q&A (LLM)", bind: (h) => (s) => h.onApplyQA(s, "llm"), optional: false },
  { id: "applyQaRegex", label: "Apply Q&A (regex)", bind: (h) => (s) => h.onApplyQA(s, "regex"), optional: false },
  { id: "australianSpelling", label: "Apply Australian spelling", bind: (h) => h.onApplyAustralianSpelling && ((s) => h.onApplyAustralianSpelling?.(s)), optional: true },
  { id: "copyCourt", label: "Copy court format", bind: (h) => h.onCopyCourtFormat && ((s) => h.onCopyCourtFormat?.(s)), optional: true },
  { id: "applyCourt", label: "Apply court format (LLM)", bind: (h) => h.onApplyCourtFormat && ((s) => h.onApplyCourtFormat?.(s)), optional: true },
];

export const INSPECT_LABEL = "Inspect highlighted words JSON";

/** Runs one action at a time per id; `done` runs after it settles (the menus close then). */
export function useFormatActionRunner(handlers: FormatHandlers) {
  const [busy, setBusy] = useState<ReadonlySet<FormatActionId>>(() => new Set());
  const running = useRef(new Set<FormatActionId>());
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  const run = useCallback(async (id: FormatActionId, selection: TranscriptTextSelection, done: () => void) => {
    const call = FORMAT_ACTIONS.find((a) => a.id === id)?.bind(handlersRef.current);
    if (!call || running.current.has(id)) return;
    running.current.add(id);
    setBusy(new Set(running.current));
    try {
      await call(selection);
    } catch (error) {
      // the page reports its own failures; a throw here only must not leave the flag set
      console.warn("[tavik:fe] selection action failed", id, error);
    } finally {
      running.current.delete(id);
      setBusy(new Set(running.current));
      done();
    }
  }, []);
  return { busy, run };
}
