// A draggable floating window showing a JSON payload, with "Copy"; its spot is kept across openings.
import { useEscapeKey } from "../../common/useEscapeKey";
import { type PointerEvent as ReactPointerEvent, useEffect, useId, useRef, useState } from "react";
import { copyTextToClipboard } from "../../zevuzoreduz/llmText";
import { draggedInspectorPosition, type InspectorPosition, inspectorText, readInspectorPosition, storeInspectorPosition } from "./inspectorPosition";

export interface WordJsonInspectorProps {
  open: boolean;
  onClose(): void;
  payload: unknown;
  title?: string;
}

const windowSize = () => (typeof window === "undefined" ? null : { width: window.innerWidth, height: window.innerHeight });

export function WordJsonInspector({ open, onClose, payload, title = "Selection · word JSON" }: WordJsonInspectorProps) {
  const titleId = useId();
  const rootRef = useRef<HTMLDivElement | null>(null);
  const [position, setPosition] = useState<InspectorPosition>(() => readInspectorPosition(windowSize()));
  const drag = useRef<{ x: number; y: number; start: InspectorPosition; last: InspectorPosition } | null>(null);
  useEffect(() => {
    if (open) setPosition(readInspectorPosition(windowSize()));
  }, [open]);
  useEscapeKey(onClose, open);
  if (!open) return null;
  const text = inspectorText(payload);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("button")) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, start: position, last: position };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const box = rootRef.current?.getBoundingClientRect();
    d.last = draggedInspectorPosition(d.start, e.clientX - d.x, e.clientY - d.y, box ? { width: box.width, height: box.height } : null, windowSize());
    setPosition(d.last);
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    storeInspectorPosition(d.last);
  };

  return (
    <div
      ref={rootRef}
      role="dialog"
      aria-labelledby={titleId}
      className="fixed z-[1000] flex flex-col rounded-md border border-border bg-card text-card-foreground shadow-xl"
      style={{ left: position.left, top: position.top, width: "min(28rem, calc(100vw - 2rem))", maxHeight: "min(70vh, 32rem)" }}
      data-word-json-inspector
    >
      <div
        className="flex cursor-move items-center gap-2 border-b border-border px-2 py-1 text-sm select-none"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        data-word-json-inspector-header
      >
        <span id={titleId} className="grow font-medium">
          {title}
        </span>
        <button type="button" className="rounded border border-border px-2" onClick={() => void copyTextToClipboard(text).catch(() => undefined)}>
          Copy
        </button>
        <button type="button" className="px-1" aria-label="Close" onClick={onClose}>
          ×
        </button>
      </div>
      <pre className="min-h-0 flex-1 overflow-auto p-2 font-mono text-xs whitespace-pre" data-word-json-inspector-body>
        {text}
      </pre>
    </div>
  );
}
