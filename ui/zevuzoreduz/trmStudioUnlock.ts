// TRM Studio stays hidden until Backspace is pressed 22 times in a row anywhere in the window.
// The flag lives in memory only and never turns off again.

const TRM_STUDIO_UNLOCK_PRESSES = 22;

let presses = 0;
let unlocked = false;
const subscribers = new Set<() => void>();

export function isTrmStudioUnlocked(): boolean {
  return unlocked;
}

export function subscribeTrmStudioUnlocked(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

/** Fed every key-down of the document; held keys repeat and count. */
export function countTrmStudioUnlockKey(event: { key: string }): void {
  if (event.key !== "Backspace") {
    presses = 0;
    return;
  }
  presses += 1;
  if (presses < TRM_STUDIO_UNLOCK_PRESSES) return;
  presses = 0;
  if (unlocked) return;
  unlocked = true;
  for (const notify of [...subscribers]) notify();
}
