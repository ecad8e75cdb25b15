// A wait for a core job that ran out while the job still runs. Starting the same work again on
// the direct route would run it twice over the same files, so the callers report it instead.
import { cancelJob, type JobSnapshot, waitForJobResult } from "../../../ui/client";

// The core rejects a wait that ran out with this text rather than answering a running snapshot.
const CORE_WAIT_TIMEOUT = /^wait_for_job_result timeout after /;

export class JobWaitExpired extends Error {}

const minutes = (ms: number) => Math.round(ms / 60_000);

/**
 * The job's final snapshot. A wait that runs out (the core rejects it; it never answers a running
 * job) cancels the job, so that nothing finishes behind the caller's back, and throws
 * `JobWaitExpired`; every other rejection of the wait passes through as it came.
 */
export async function waitForEndedJob(what: string, jobId: string, timeoutMs: number): Promise<JobSnapshot | null> {
  try {
    return await waitForJobResult(jobId, timeoutMs);
  } catch (error) {
    if (typeof error !== "string" || !CORE_WAIT_TIMEOUT.test(error)) throw error;
    await cancelJob(jobId).catch((cancelError: unknown) => console.warn(`${what} job ${jobId} could not be cancelled`, cancelError));
    throw new JobWaitExpired(`${what} job ${jobId} did not end within ${minutes(timeoutMs)} minutes; it was cancelled and not started again`);
  }
}
