// Transcript-wide guards shared by the segment editors and the transcript gestures: a deadline
// before which word clicks are ignored (a drag or a hover selection just ended), and the two
// selection gesture flags.
const SUPPRESS_MS = 450;
const CTRL_HOVER_SUPPRESS_MS = 120;

const now = () => globalThis.performance?.now() ?? Date.now();

let suppressUntil = 0;
let dragSelecting = false;
let ctrlHoverSelecting = false;

/** @public */
export function suppressWordClicks(): void {
  suppressUntil = Math.max(suppressUntil, now() + SUPPRESS_MS);
}

export function wordClicksSuppressed(): boolean {
  return now() < suppressUntil;
}

/** @public */
export function setDragSelecting(on: boolean): void {
  dragSelecting = on;
}

/** @public */
export function isDragSelecting(): boolean {
  return dragSelecting;
}

/** @public */
export function setCtrlHoverSelecting(on: boolean): void {
  ctrlHoverSelecting = on;
  if (on) suppressUntil = Math.max(suppressUntil, now() + CTRL_HOVER_SUPPRESS_MS);
}

export function isCtrlHoverSelecting(): boolean {
  return ctrlHoverSelecting;
}
