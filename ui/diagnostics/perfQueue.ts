// The page's queue of perf events on their way to the core: batches of at most 64, sent in idle
// time (at the latest after 2000 ms), one batch scheduled at a time, never waited for or retried.
import type { PerfEvent } from "../common/perfTrace";

const PERF_BATCH_SIZE = 64;
const IDLE_DEADLINE_MS = 2000;

/** Runs the callback when the page is idle; where the web view has no idle callbacks, at once. */
type IdleScheduler = (callback: () => void) => void;

const scheduleWhenIdle: IdleScheduler = (callback) => {
  if (typeof globalThis.requestIdleCallback === "function") globalThis.requestIdleCallback(callback, { timeout: IDLE_DEADLINE_MS });
  else setTimeout(callback, 0);
};

export function createPerfQueue(send: (events: PerfEvent[]) => Promise<unknown>, schedule: IdleScheduler = scheduleWhenIdle) {
  const pending: PerfEvent[] = [];
  let scheduled = false;

  function sendBatch(): void {
    scheduled = false;
    const batch = pending.splice(0, PERF_BATCH_SIZE);
    if (batch.length > 0) {
      send(batch).catch((error: unknown) => console.warn("[tavik:perf] append_perf_events failed", error));
    }
    if (pending.length > 0) scheduleBatch();
  }

  function scheduleBatch(): void {
    if (scheduled) return;
    scheduled = true;
    schedule(sendBatch);
  }

  return {
    push(events: readonly PerfEvent[]): void {
      if (events.length === 0) return;
      pending.push(...events);
      scheduleBatch();
    },
  };
}
