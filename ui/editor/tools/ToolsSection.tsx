// One collapsible tools section: a header button, and while open a body of its stored, filled or
// natural height with a drag handle below it.
import { type ReactNode, useRef } from "react";
import { ToolsIcon } from "./sectionIcons";

export interface ToolsSectionProps {
  id: string;
  label: string;
  icon: string;
  open: boolean;
  fillAvailable: boolean;
  /** The body's height: the stored one, or for the fill section the space left over. */
  height?: number;
  onToggle: () => void;
  onHeightChange: (height: number) => void;
  onResetHeight: () => void;
  content: ReactNode;
}

export function ToolsSection(p: ToolsSectionProps) {
  const bodyRef = useRef<HTMLDivElement>(null);
  const bodyId = `proofreader-tools-section-body-${p.id}`;
  const startDrag = (e: React.PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    const handle = e.currentTarget;
    const pointerId = e.pointerId;
    try {
      handle.setPointerCapture(pointerId);
    } catch {
      // a synthetic pointer cannot be captured; the window listeners still follow it
    }
    const startY = e.clientY;
    const startHeight = bodyRef.current?.getBoundingClientRect().height ?? p.height ?? 0;
    const move = (ev: PointerEvent) => p.onHeightChange(startHeight + ev.clientY - startY);
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      try {
        handle.releasePointerCapture(pointerId);
      } catch {
        // already released
      }
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
  };
  return (
    <section
      className="flex min-h-0 shrink-0 flex-col border-b border-border"
      data-proofreader-tools-section={p.id}
      data-open={p.open ? "true" : "false"}
      data-fill={p.fillAvailable ? "true" : "false"}
    >
      <button
        type="button"
        className="flex w-full items-center gap-2 px-2 py-1.5 text-left text-sm font-semibold"
        aria-expanded={p.open}
        aria-controls={bodyId}
        onClick={p.onToggle}
        data-tools-section-header
      >
        <ToolsIcon name={p.icon} />
        <span className="flex-1">{p.label}</span>
        <ToolsIcon name={p.open ? "chevronDown" : "chevronRight"} />
      </button>
      {p.open && (
        <>
          <div
            ref={bodyRef}
            id={bodyId}
            className={`px-2 pb-2 ${p.height !== undefined ? "overflow-auto" : ""}`}
            style={p.height !== undefined ? { height: p.height } : undefined}
          >
            {p.content}
          </div>
          <div
            role="separator"
            aria-orientation="horizontal"
            aria-label={`Resize ${p.label} section`}
            title="Drag to resize · double-click to fill available space"
            className="h-1.5 cursor-row-resize bg-border/40 hover:bg-border"
            onPointerDown={startDrag}
            onDoubleClick={p.onResetHeight}
          />
        </>
      )}
    </section>
  );
}
