// Opening recordings for listening, the question whether to open a saved transcript instead, and
// the window event that makes the transcripts list reload.
import { WINDOW_EVENTS } from "../shell/storage";

export function emitZevuzoreduzRefresh(): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new Event(WINDOW_EVENTS.transcriptsRefresh));
}

export function onZevuzoreduzRefresh(handler: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  window.addEventListener(WINDOW_EVENTS.transcriptsRefresh, handler);
  return () => window.removeEventListener(WINDOW_EVENTS.transcriptsRefresh, handler);
}
