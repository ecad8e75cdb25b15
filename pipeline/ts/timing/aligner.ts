// The external forced aligner, through the core: whether one is installed, and one span of words
// aligned, through the job queue with a direct call when that route fails (not when the wait ends
// while the job still runs).
import { alignWordSpan, alignWordSpanViaJob, probeForcedAligner } from "../../../ui/client";
import { JobWaitExpired, waitForEndedJob } from "../invoke/jobWait";

export interface AlignWordSpanRequest {
  audioPath: string;
  startSec: number;
  endSec: number;
  words: { word: string }[];
  /** A channel to cut out of the file; null for the file as it is. */
  channelIndex?: number | null;
}

/** One entry per requested word, in seconds from the request's `startSec`. */
export type AlignerReply = { start: number; end: number }[];
export type InvokeAlign = (request: AlignWordSpanRequest) => Promise<AlignerReply>;

const ALIGN_JOB_WAIT_MS = 600_000;
const TERMINAL = new Set(["done", "completed", "failed", "cancelled"]);

export async function probeAlignerAvailable(): Promise<boolean> {
  try {
    return Boolean(await probeForcedAligner());
  } catch {
    return false;
  }
}

/** The job's status as lower-case text: the text itself, or an object's `stage`. */
function statusText(status: unknown): string | undefined {
  const value = typeof status === "object" && status !== null ? (status as { stage?: unknown }).stage : status;
  return typeof value === "string" ? value.toLowerCase() : undefined;
}

function listOf(value: unknown): unknown[] {
  if (!Array.isArray(value)) throw new Error("The forced aligner answered no list of word times.");
  return value;
}

const isTime = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The reply's word times; one entry without a numeric start and end fails the whole reply, so the span falls back. */
function timesOf(list: unknown[]): AlignerReply {
  return list.map((item) => {
    const { start, end } = (item ?? {}) as { start?: unknown; end?: unknown };
    if (!isTime(start) || !isTime(end)) throw new Error("The forced aligner answered a word without a start or end time.");
    return { start, end };
  });
}

export const invokeAlignWordSpan: InvokeAlign = async (request) => {
  const args = {
    audioPath: request.audioPath,
    startSec: request.startSec,
    endSec: request.endSec,
    wordsJson: JSON.stringify(request.words.map((w) => ({ word: w.word }))),
    channelIndex: request.channelIndex ?? null,
  };
  let list: unknown[];
  try {
    const jobId = await alignWordSpanViaJob(args);
    const job = (await waitForEndedJob("Forced alignment", jobId, ALIGN_JOB_WAIT_MS)) as { status?: unknown; payload?: unknown } | null;
    const status = statusText(job?.status);
    if (status === undefined || !TERMINAL.has(status)) throw new Error("align job did not complete");
    const payload = job?.payload as { error?: unknown; result?: unknown } | null | undefined;
    if (status === "failed") throw new Error(typeof payload?.error === "string" && payload.error !== "" ? payload.error : "align job failed");
    list = listOf(payload && typeof payload === "object" && "result" in payload ? payload.result : payload);
  } catch (error) {
    if (error instanceof JobWaitExpired) throw error;
    console.warn("[tavik:align] job queue failed — sync fallback", error);
    list = listOf(await alignWordSpan(args));
  }
  return timesOf(list);
};
