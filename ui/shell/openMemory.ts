// The open listeners hear the same request twice (the pending-path query at mount and again
// after the first navigation); a key handled less than 400 ms ago is taken as that repeat.

const REPEAT_WINDOW_MS = 400;

export function createOpenMemory(now: () => number = Date.now) {
  const handledAt = new Map<string, number>();
  return {
    /** True, and remembered, when the key was not handled within the window. */
    take(key: string): boolean {
      const at = now();
      const last = handledAt.get(key);
      if (last !== undefined && at - last < REPEAT_WINDOW_MS) return false;
      handledAt.set(key, at);
      return true;
    },
  };
}

export function trmGroupKey(paths: readonly string[]): string {
  return [...paths].sort().join("\0");
}

export function isTrmPath(path: string): boolean {
  return path.toLowerCase().endsWith(".trm");
}
