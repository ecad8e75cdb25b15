// A wait for a core job that ran out while the job still runs. Starting the same work again on
// the direct route would run it twice over the same files, so the callers report it instead.

const STILL_RUNNING = new Set(["pending", "running"]);

export class JobWaitExpired extends Error {}

/** Throws `JobWaitExpired` when the job's status (text, or a record's `stage`) says it has not ended. */
export function throwIfStillRunning(what: string, jobId: string, status: unknown, waitedMs: number): void {
  const value = typeof status === "object" && status !== null ? (status as { stage?: unknown }).stage : status;
  const text = typeof value === "string" ? value.toLowerCase() : "";
  if (!STILL_RUNNING.has(text)) return;
  throw new JobWaitExpired(`${what} job ${jobId} is still ${text} after ${Math.round(waitedMs / 60_000)} minutes; it was not started again`);
}
