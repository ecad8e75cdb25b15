// The windows of audio in which the opening and closing phrases are looked for.
import type { ActivityHint } from "./types";

export interface AudioWindow {
  startSec: number;
  endSec: number;
}

export function openingWindow(duration: number, hint: ActivityHint | null | undefined): AudioWindow {
  const d = Math.max(0.1, duration);
  const speech = hint?.firstSpeechStart;
  const s = typeof speech === "number" && Number.isFinite(speech) && speech >= 0 ? speech : 0;
  const startSec = Math.min(s, Math.max(0, d - 5));
  return { startSec, endSec: Math.max(startSec + 5, Math.min(d, startSec + 45)) };
}

export function endWindow(duration: number, length = 45): AudioWindow {
  const d = Math.max(0.1, duration);
  const e = Math.max(0.05, d - 0.05);
  const startSec = Math.max(0, e - length);
  return { startSec, endSec: Math.max(startSec + 5, e) };
}

/** A window as it is cut for recognition: inside the recording and at least 2 s long. */
export function clampWindowToDuration(window: AudioWindow, duration: number): AudioWindow {
  const startSec = Math.max(0, Math.min(window.startSec, duration - 1));
  return { startSec, endSec: Math.max(startSec + 2, Math.min(window.endSec, duration)) };
}
