// Where the word JSON inspector floats: the stored spot (read again at every opening), else near the
// right edge a third of the way down; a drag keeps it inside the window.
import { LOCAL_KEYS, readStoredJson, writeStoredJson } from "../../common/storage";

export interface InspectorPosition {
  left: number;
  top: number;
}
interface Size {
  width: number;
  height: number;
}

const UNKNOWN_WINDOW: Size = { width: 1200, height: 800 };
const UNKNOWN_OWN: Size = { width: 380, height: 240 };
const EDGE_PX = 8;

const isPosition = (v: unknown): v is InspectorPosition =>
  !!v && typeof v === "object" && Number.isFinite((v as InspectorPosition).left) && Number.isFinite((v as InspectorPosition).top);

export function defaultInspectorPosition(view: Size | null): InspectorPosition {
  if (!view) return { left: 24, top: 120 };
  return { left: Math.max(16, view.width - 420), top: Math.max(80, view.height * 0.35) };
}

export function readInspectorPosition(view: Size | null): InspectorPosition {
  const stored = readStoredJson<InspectorPosition | null>("local", LOCAL_KEYS.jsonInspectorPos, null, (v): v is InspectorPosition | null => isPosition(v));
  return stored ? { left: stored.left, top: stored.top } : defaultInspectorPosition(view);
}

export function storeInspectorPosition(position: InspectorPosition): void {
  writeStoredJson("local", LOCAL_KEYS.jsonInspectorPos, position);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));
const known = (size: Size | null | undefined, fallback: Size): Size =>
  size && size.width > 0 && size.height > 0 ? size : fallback;

/** The position after dragging the header by (dx, dy) from `start`. */
export function draggedInspectorPosition(start: InspectorPosition, dx: number, dy: number, own: Size | null, view: Size | null): InspectorPosition {
  const o = known(own, UNKNOWN_OWN);
  const w = known(view, UNKNOWN_WINDOW);
  return {
    left: clamp(start.left + dx, EDGE_PX, w.width - o.width - EDGE_PX),
    top: clamp(start.top + dy, EDGE_PX, w.height - o.height - EDGE_PX),
  };
}

/** The payload as 2-space JSON, else its plain text form. */
export function inspectorText(payload: unknown): string {
  try {
    return JSON.stringify(payload, null, 2) ?? String(payload);
  } catch {
    return String(payload);
  }
}
