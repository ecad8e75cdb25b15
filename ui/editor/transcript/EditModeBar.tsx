// The bar that announces edit mode, fixed under the navbar and left of the side panel, and the
// document root's edit-mode marks: the attribute other parts watch and the bar's height.
import { type ReactNode, useEffect, useState } from "react";
import { keyHint, modifierSign } from "../../common/appleKeys";
import { cleanSpeaker } from "../document/speakerLabels";

const ROOT_ATTRIBUTE = "data-proofreader-segment-edit";
const HEIGHT_VARIABLE = "--proofreader-edit-mode-bar-height";
const ORIGIN = "edit-mode-bar";

/** While `bar` is shown the root carries the attribute and the bar's height, rounded up; both go with it. */
function useEditModeRoot(bar: HTMLElement | null): void {
  useEffect(() => {
    if (!bar) return;
    const root = document.documentElement;
    root.setAttribute(ROOT_ATTRIBUTE, "true");
    const publish = () => root.style.setProperty(HEIGHT_VARIABLE, `${Math.ceil(bar.getBoundingClientRect().height)}px`);
    publish();
    const observer = new ResizeObserver(publish);
    observer.observe(bar);
    window.addEventListener("resize", publish);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", publish);
      root.removeAttribute(ROOT_ATTRIBUTE);
      root.style.removeProperty(HEIGHT_VARIABLE);
    };
  }, [bar]);
}

/** Whether the edit-mode bar is shown, read from the root's attribute, for parts outside the view. */
export function useEditModeBarShown(): boolean {
  const [shown, setShown] = useState(() => typeof document !== "undefined" && document.documentElement.hasAttribute(ROOT_ATTRIBUTE));
  useEffect(() => {
    const root = document.documentElement;
    const update = () => setShown(root.hasAttribute(ROOT_ATTRIBUTE));
    update();
    const observer = new MutationObserver(update);
    observer.observe(root, { attributes: true, attributeFilter: [ROOT_ATTRIBUTE] });
    return () => observer.disconnect();
  }, []);
  return shown;
}

function Key({ children }: { children: ReactNode }) {
  return <kbd className="rounded border border-sky-700/60 bg-sky-950/60 px-1 font-mono text-[11px] text-sky-100">{children}</kbd>;
}

/** Buttons that act without taking the keyboard focus from the segment being edited. */
const keepFocus = (e: { preventDefault(): void }) => e.preventDefault();

export interface EditModeBarProps {
  speaker: string;
  isPlaying: boolean;
  play(origin: string): void;
  pause(origin: string): void;
  onDone(): void;
}

export function EditModeBar({ speaker, isPlaying, play, pause, onDone }: EditModeBarProps) {
  const [bar, setBar] = useState<HTMLDivElement | null>(null);
  useEditModeRoot(bar);
  const mod = modifierSign();
  const label = cleanSpeaker(speaker) || "segment";
  // opaque, without a backdrop blur, which would redraw the rows under the bar on every scrolled frame
  return (
    <div
      ref={setBar}
      data-proofreader-edit-mode-bar
      className="fixed z-40 flex flex-wrap items-center gap-x-4 gap-y-1 border-b border-sky-800/60 bg-sky-950 px-4 py-1.5 text-xs text-sky-100"
      style={{ top: "var(--app-navbar-height, 64px)", left: 0, right: "var(--proofreader-sidebar-width, 22rem)" }}
    >
      <span className="flex items-center gap-2 font-semibold">
        <span aria-hidden className="h-2 w-2 animate-pulse rounded-full bg-sky-400" />
        Editing · {label}
      </span>
      <span className="hidden text-sky-200/80 xl:inline">{keyHint("Click to seek while paused · click while playing to edit · ⌘/Ctrl+click or double-click to edit")}</span>
      <span>
        <Key>Space</Key> types
      </span>
      <span>
        <Key>Enter</Key> splits speaker · pick name
      </span>
      <span>
        <Key>{mod}+Z</Key> undo
      </span>
      <span className="hidden xl:inline">Ctrl+hover to select words · drag selection ↑↓ to reassign speaker</span>
      <span className="hidden lg:inline">
        <Key>{mod}+Space</Key> play/pause
      </span>
      <span className="ml-auto flex items-center gap-2">
        <button
          type="button"
          className="rounded border border-sky-700 px-2 py-0.5"
          title={`${isPlaying ? "Pause" : "Play"} (${mod}+Space)`}
          onMouseDown={keepFocus}
          onClick={() => (isPlaying ? pause(ORIGIN) : play(ORIGIN))}
        >
          {isPlaying ? "Pause" : "Play"}
        </button>
        <button
          type="button"
          className="rounded bg-sky-600 px-2 py-0.5 font-semibold text-white"
          title="Finish editing and return to play/seek mode (Esc)"
          onMouseDown={keepFocus}
          onClick={onDone}
        >
          Done <Key>Esc</Key>
        </button>
      </span>
    </div>
  );
}
