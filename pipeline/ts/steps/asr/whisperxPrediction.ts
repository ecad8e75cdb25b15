// One speech-recognition prediction on the service, as both recognition steps run it: the model
// reference, creation with retries on passing failures, and polling until it ends. The core adds
// the fixed recognition options and the authorisation.
import { createReplicatePrediction, getReplicatePrediction, getSetting, type ReplicatePrediction, type UserSettings } from "../../../../ui/client";

/**
 * The model handle (owner/name) unless the user's setting names another; its name part holds
 * "whisperx", which the cost rule rates by predict time.
 */
export const DEFAULT_WHISPERX_MODEL_HANDLE = "tavik-asr/whisperx-large";
/** The key of the user's setting (the core's plain settings) that holds the handle. */
export const WHISPERX_MODEL_HANDLE_SETTING = "asr.whisperxModelHandle";
const WHISPERX_MODEL_VERSION = "1395a1d7aa48a01094887250475f384d4bae08fd0616f9c405bb81d4174597ea";
const HANDLE = /^[A-Za-z0-9][\w.-]*\/[A-Za-z0-9][\w.-]*$/;

/** The reference sent to the service: handle, ":" and the version id. */
export const whisperxModelReference = (handle: string) => `${handle}:${WHISPERX_MODEL_VERSION}`;

/** Whether a typed handle has the owner/name form; blank means the default. */
export const isWhisperxModelHandle = (text: string) => HANDLE.test(text.trim());

/** The handle of the user's setting; the default when none is set, it cannot be read or is no owner/name. */
export async function whisperxModelHandle(): Promise<string> {
  const stored = (await getSetting(WHISPERX_MODEL_HANDLE_SETTING).catch(() => null))?.trim() ?? "";
  if (stored === "") return DEFAULT_WHISPERX_MODEL_HANDLE;
  if (isWhisperxModelHandle(stored)) return stored;
  console.warn(`[whisperx] the model setting "${stored}" is no owner/name handle — using ${DEFAULT_WHISPERX_MODEL_HANDLE}`);
  return DEFAULT_WHISPERX_MODEL_HANDLE;
}

export const NO_REPLICATE_TOKEN = "Replicate token not configured in settings";
const CREATE_ATTEMPTS = 3;
const RETRY_STEP_MS = 2000;
// Gateway replies, and the core's transport texts ("HTTP error: network error: …",
// "HTTP error: request timed out: …").
const TRANSIENT_MARKS = ["502", "503", "504", "bad gateway", "gateway timeout", "temporar", "timed out", "econnreset", "enotfound", "network"];

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const isTransientPredictionError = (text: string) => {
  const lower = text.toLowerCase();
  return TRANSIENT_MARKS.some((mark) => lower.includes(mark));
};

/** The Replicate token of the settings, or the failure; the tokens never reach a log line. */
function requireReplicateToken(settings: Pick<UserSettings, "replicateToken"> | null): string {
  const token = settings?.replicateToken;
  if (!token) throw new Error(NO_REPLICATE_TOKEN);
  return token;
}

/**
 * Creates the prediction of the model `modelHandle` for the uploaded audio, up to three attempts: a passing failure of
 * attempt n waits n × 2 s; any other failure, or the third, is thrown. `logHead` begins the
 * warning ("[whisperx-chunked] unit[0]").
 */
export async function createWhisperxPrediction(
  audioUrl: string,
  settings: Pick<UserSettings, "replicateToken" | "hfToken">,
  logHead: string,
  modelHandle: string,
): Promise<ReplicatePrediction> {
  const request = {
    audioUrl,
    webhookUrl: null,
    modelVersion: whisperxModelReference(modelHandle),
    apiToken: requireReplicateToken(settings),
    // a required text: null would be refused before the command runs
    hfToken: settings.hfToken ?? "",
    prompt: "",
    caseMetadata: null,
  };
  for (let attempt = 1; ; attempt++) {
    try {
      return await createReplicatePrediction(request);
    } catch (error) {
      if (attempt >= CREATE_ATTEMPTS || !isTransientPredictionError(errorText(error))) throw error;
      const waitMs = attempt * RETRY_STEP_MS;
      console.warn(`${logHead} create_replicate_prediction transient failure (attempt ${attempt}/${CREATE_ATTEMPTS}), retrying in ${waitMs}ms`);
      await sleep(waitMs);
    }
  }
}

const STILL_RUNNING = new Set(["starting", "processing"]);

/** Fetches the prediction every `intervalMs` while it is starting or processing; no limit on the polls. */
async function pollWhisperxPrediction(created: ReplicatePrediction, intervalMs: number): Promise<ReplicatePrediction> {
  let current = created;
  while (STILL_RUNNING.has(current.status)) {
    await sleep(intervalMs);
    current = await getReplicatePrediction(created.id);
  }
  return current;
}

/** Waits for the prediction to end; anything but success fails with "prediction {status}"; then the final fetch. */
export async function finishWhisperxPrediction(created: ReplicatePrediction, intervalMs: number): Promise<{ final: ReplicatePrediction; lastStatus: string }> {
  const last = await pollWhisperxPrediction(created, intervalMs);
  if (last.status !== "succeeded") throw new Error(`prediction ${last.status}`);
  return { final: await getReplicatePrediction(created.id), lastStatus: last.status };
}
