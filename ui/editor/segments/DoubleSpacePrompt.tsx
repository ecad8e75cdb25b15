// The question after two quick Spaces in an editing segment: a space, or play/pause? One host per
// transcript view; a segment without a host toggles playback at once.
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { useSegmentNavigationValue } from "./SegmentNavigation";

const ORIGIN = "double-space-segment";

/** A press on the prompt leaves the keyboard focus (and the caret) in the segment. */
const keepFocus = (e: { preventDefault(): void }) => e.preventDefault();

export interface DoubleSpaceRequest {
  anchor: { left: number; bottom: number } | null;
  insertSpace(): void;
}

const PromptContext = createContext<((request: DoubleSpaceRequest) => void) | null>(null);

export function useDoubleSpacePrompt(): ((request: DoubleSpaceRequest) => void) | null {
  return useContext(PromptContext);
}

const DOUBLE_SPACE_MS = 380;

/**
 * Which Spaces complete a quick pair: the second within 380 ms of the first; the pair's second
 * Space starts no new pair. "No Space yet" is its own state, not a Space at time 0: a page can
 * take its first Space within 380 ms of its time origin.
 */
export class SpacePairs {
  private lastAt: number | null = null;

  /** True when this Space, at `now` ms, is the second of a quick pair. */
  press(now: number): boolean {
    const quick = this.lastAt !== null && now - this.lastAt < DOUBLE_SPACE_MS;
    this.lastAt = quick ? null : now;
    return quick;
  }

  /** Another key in between: the next Space starts afresh. */
  reset(): void {
    this.lastAt = null;
  }
}

/** Where the dialog goes: below the caret, kept inside the window. */
export function promptPlacement(anchor: DoubleSpaceRequest["anchor"], viewport: { width: number; height: number }): { top: number; left: number } {
  const at = anchor ?? { left: viewport.width / 2 - 80, bottom: viewport.height - 160 };
  return { top: Math.min(viewport.height - 120, at.bottom + 8), left: Math.min(viewport.width - 280, Math.max(8, at.left)) };
}

/** The caret's box; a collapsed caret without one is measured with a zero-width character put in and taken out. */
export function caretAnchor(): DoubleSpaceRequest["anchor"] {
  const selection = globalThis.getSelection?.();
  if (!selection || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  let rect = range.getClientRects()[0] ?? range.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0 && range.collapsed) {
    const probe = document.createTextNode("\u200B");
    const copy = range.cloneRange();
    copy.insertNode(probe);
    rect = copy.getBoundingClientRect();
    probe.remove();
  }
  return rect.width === 0 && rect.height === 0 ? null : { left: rect.left, bottom: rect.bottom };
}

export function DoubleSpacePromptHost({ children }: { children: ReactNode }) {
  const [request, setRequest] = useState<DoubleSpaceRequest | null>(null);
  const { isPlaying, play, pause, setSelection } = useAudioSyncStable();
  const editing = useSegmentNavigationValue((s) => s.editingBlockIndex, null);
  const open = useCallback((next: DoubleSpaceRequest) => setRequest(next), []);
  const close = useCallback(() => setRequest(null), []);

  useEffect(() => {
    if (editing === null) setRequest(null);
  }, [editing]);
  useEffect(() => {
    if (!request) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setRequest(null);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [request]);

  const place = useMemo(() => (request ? promptPlacement(request.anchor, { width: window.innerWidth, height: window.innerHeight }) : null), [request]);
  return (
    <PromptContext.Provider value={open}>
      {children}
      {request && place && (
        <>
          <button
            type="button"
            aria-label="Dismiss"
            className="fixed inset-0 z-40 cursor-default bg-transparent"
            onMouseDown={(e) => {
              keepFocus(e);
              close();
            }}
          />
          <div role="dialog" data-double-space-prompt className="fixed z-50 w-64 rounded-md border border-gray-700 bg-gray-900 p-3 text-sm text-gray-100 shadow-lg" style={place}>
            <p>Did you want to toggle play/pause or add a space?</p>
            <div className="mt-2 flex justify-end gap-2">
              <button
                type="button"
                className="rounded border border-gray-600 px-2 py-1"
                onMouseDown={keepFocus}
                onClick={() => {
                  setRequest(null);
                  request.insertSpace();
                }}
              >
                Add space
              </button>
              <button
                type="button"
                className="rounded bg-sky-600 px-2 py-1 text-white"
                onMouseDown={keepFocus}
                onClick={() => {
                  setRequest(null);
                  setSelection(null, ORIGIN);
                  if (isPlaying) pause(ORIGIN);
                  else play(ORIGIN);
                }}
              >
                Play / Pause
              </button>
            </div>
          </div>
        </>
      )}
    </PromptContext.Provider>
  );
}
