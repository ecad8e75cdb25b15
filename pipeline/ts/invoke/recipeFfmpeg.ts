// The recipe steps' road to the core's long ffmpeg operations and analyses. The four long
// operations run as core jobs that the step waits for, with one direct call when the job route
// fails (not when the wait ends while the job still runs: that would do the work twice); in a golden run they go to the golden command, the asynchronous ones awaited through its
// completion event.
import {
  type AllChannelRmsResponse,
  type AllStitchedChannelRmsRequest,
  allStitchedChannelRmsArgs,
  canListen,
  invoke,
  listen,
  scanSpeechActivity,
  type SpeechActivity,
} from "../../../ui/client";
import { CORE_EVENTS } from "../../../ui/common/storage";
import { JobWaitExpired, waitForEndedJob } from "./jobWait";

type Fields = Record<string, unknown>;

const JOB_QUEUED = new Set(["split_audio_channels", "concatenate_trm_files", "concatenate_audio_files", "segment_audio_file"]);
const GOLDEN_ASYNC = new Set(["split_audio_channels", "segment_audio_file", "compute_all_stitched_channel_rms_bins"]);
const JOB_WAIT_MS = 3_600_000;
const GOLDEN_WAIT_MS = 3_600_000;

// One switch per loaded copy of the package (the recipe worker has its own); the runner sets it
// around a golden run.
let goldenDirect = false;

/** @public */
export function setRecipeFfmpegGoldenDirect(on: boolean): void {
  goldenDirect = on;
}

/** @public */
export function isRecipeFfmpegGoldenDirect(): boolean {
  return goldenDirect;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Done in any letter case, or a record with a "done"/"Done" key. */
function endedDone(status: unknown): boolean {
  if (status === undefined || status === null) return false;
  if (typeof status === "string") return status.toLowerCase() === "done";
  if (typeof status === "object") return "done" in status || "Done" in status;
  return String(status).toLowerCase() === "done";
}

async function viaJob(cmd: string, args: Fields): Promise<Fields> {
  const jobId = await invoke<string>(`${cmd}_via_job`, args);
  const job = ((await waitForEndedJob(`Recipe ffmpeg ${cmd}`, jobId, JOB_WAIT_MS)) ?? {}) as { status?: unknown; payload?: Fields | null };
  if (!endedDone(job.status)) {
    const error = job.payload?.error;
    if (error !== undefined && error !== null) throw String(error);
    throw `Recipe ffmpeg job ${jobId} (${cmd}) ended with status ${JSON.stringify(job.status ?? "unknown")}`;
  }
  return job.payload ?? {};
}

const goldenCall = (cmd: string, args: Fields) => invoke<Fields>("golden_recipe_ffmpeg", { cmd, ...args });

function syncFallback(cmd: string, args: Fields): Promise<Fields> {
  console.warn(`[golden] ffmpeg ${cmd} (sync fallback — no event listener)`);
  return invoke<Fields>("golden_recipe_ffmpeg", { cmd, forceSync: true, ...args });
}

interface GoldenDone {
  id?: unknown;
  cmd?: unknown;
  result?: unknown;
  error?: unknown;
}

/** Dispatches the golden command detached and waits for its completion event, whichever comes first. */
function awaitGoldenEvent(cmd: string, args: Fields): Promise<Fields> {
  return new Promise<Fields>((resolve, reject) => {
    let awaitedId: string | undefined;
    // events of this command that came before the dispatch reply named the id
    let early: GoldenDone[] = [];
    let settled = false;
    let unlisten = () => {};
    const end = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      unlisten();
      outcome();
    };
    const finish = (done: GoldenDone) => {
      if (done.error !== undefined && done.error !== null) end(() => reject(String(done.error)));
      else end(() => resolve(done.result as Fields));
    };
    const timer = setTimeout(() => end(() => reject(`Timed out waiting for golden ffmpeg ${cmd}`)), GOLDEN_WAIT_MS);
    try {
      unlisten = listen(CORE_EVENTS.goldenFfmpegDone, (raw) => {
        const done = (raw ?? {}) as GoldenDone;
        if (done.cmd !== cmd) return;
        if (awaitedId === undefined) early.push(done);
        else if (done.id === awaitedId) finish(done);
      });
    } catch (error) {
      end(() => reject(error));
      return;
    }
    goldenCall(cmd, args).then(
      (reply) => {
        const id = reply?.goldenAsyncId;
        if (typeof id !== "string" || id === "") {
          end(() => reject(`golden_recipe_ffmpeg did not dispatch async job for ${cmd}`));
          return;
        }
        awaitedId = id;
        console.info(`[golden] ffmpeg ${cmd} async dispatched id=${id}`);
        const before = early.find((done) => done.id === id);
        early = [];
        if (before) finish(before);
      },
      (error) => end(() => reject(error)),
    );
  });
}

async function goldenWait(cmd: string, args: Fields): Promise<Fields> {
  if (!canListen()) {
    console.warn("[golden] event listen unavailable — using sync ffmpeg fallback");
    return syncFallback(cmd, args);
  }
  try {
    return await awaitGoldenEvent(cmd, args);
  } catch (error) {
    console.warn("[golden] async ffmpeg failed — sync fallback", errorText(error));
    return syncFallback(cmd, args);
  }
}

/** Runs `cmd` the way a recipe step should: as a job, golden, or straight through. */
export async function invokeRecipeFfmpeg(cmd: string, args: Fields = {}): Promise<Fields> {
  if (!JOB_QUEUED.has(cmd)) return invoke<Fields>(cmd, args);
  if (goldenDirect) return GOLDEN_ASYNC.has(cmd) ? goldenWait(cmd, args) : goldenCall(cmd, args);
  try {
    return await viaJob(cmd, args);
  } catch (error) {
    if (error instanceof JobWaitExpired) throw error;
    console.warn(`[tavik:recipe-ffmpeg] ${cmd}_via_job failed — direct ${cmd} fallback`, errorText(error));
    return invoke<Fields>(cmd, args);
  }
}

export function invokeComputeAllStitchedChannelRmsBins(request: AllStitchedChannelRmsRequest): Promise<AllChannelRmsResponse> {
  const args = allStitchedChannelRmsArgs(request);
  if (goldenDirect) return goldenWait("compute_all_stitched_channel_rms_bins", args) as Promise<never>;
  return invoke<AllChannelRmsResponse>("compute_all_stitched_channel_rms_bins", args);
}

export type SpeechScanResult = SpeechActivity;

export function invokeScanSpeechActivity(request: { filePath: string; channelIndex?: number | null }): Promise<SpeechScanResult> {
  return scanSpeechActivity(request.filePath, request.channelIndex ?? null);
}
