// The page's one line of news: what an action did or why it failed, in the system's own words,
// shown inside the page rather than in the web view's alert box (which titles itself with the
// page's address). A newer notice replaces the older one; each stays until dismissed or timed out.

export type NoticeTone = "info" | "error";

export interface PageNotice {
  id: number;
  text: string;
  tone: NoticeTone;
}

/** How long a notice stays before it hides by itself. */
const NOTICE_SHOWN_MS = 8000;

let current: PageNotice | null = null;
let nextId = 1;
let hideTimer: ReturnType<typeof setTimeout> | undefined;
const listeners = new Set<() => void>();

function publish(next: PageNotice | null): void {
  current = next;
  for (const listener of listeners) listener();
}

export function showNotice(text: string, tone: NoticeTone = "info"): void {
  if (!text.trim()) return;
  clearTimeout(hideTimer);
  const notice = { id: nextId++, text, tone };
  publish(notice);
  hideTimer = setTimeout(() => dismissNotice(notice.id), NOTICE_SHOWN_MS);
}

/** Hides the notice with this id (or whichever is shown), unless a newer one replaced it. */
export function dismissNotice(id?: number): void {
  if (!current || (id !== undefined && current.id !== id)) return;
  clearTimeout(hideTimer);
  publish(null);
}

export function currentNotice(): PageNotice | null {
  return current;
}

export function subscribeNotice(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
