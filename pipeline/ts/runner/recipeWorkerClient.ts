// The interface thread's side of the recipe worker: each run in flight has a worker of its own
// (an idle one is reused), performs the commands the worker forwards, and settles when the worker
// reports, fails, or dies.
import { invoke, invalidateTranscriptRowCache, updateTranscriptError } from "../../../ui/client";
import { LOCAL_KEYS, readStored } from "../../../ui/common/storage";
import { isRecipeFfmpegGoldenDirect } from "../invoke/recipeFfmpeg";
import type { RecipeExecutionResult } from "../model/records";
import type { RunRequest } from "./recipeChoice";
import { recipeAsData } from "./recipeData";
import type { FromWorker, InvokeRequest, InvokeResponse, ToWorker, WorkerRunRequest } from "./recipeWorkerHost";

/** What the interface needs of a worker; a test hands in its own. */
export interface RecipeWorkerLike {
  postMessage(message: unknown, transfer: Transferable[]): void;
  addEventListener(type: "message" | "error" | "messageerror", listener: (event: Event) => void): void;
  removeEventListener(type: "message" | "error" | "messageerror", listener: (event: Event) => void): void;
  terminate(): void;
}

/** The worker could not be loaded: the run belongs on the interface thread. */
export class RecipeWorkerUnavailable extends Error {}

const WORKER_FAILED = "Recipe worker failed";

interface PooledWorker {
  worker: RecipeWorkerLike;
  ready: boolean;
}

const defaultWorker = (): RecipeWorkerLike => new Worker(new URL("./recipeExecution.worker.ts", import.meta.url), { type: "module" });
let createWorker: () => RecipeWorkerLike = defaultWorker;
let perform: (cmd: string, args: Record<string, unknown>) => Promise<unknown> = invoke;
const idle: PooledWorker[] = [];

/**
 * Replaces how workers are made and how forwarded commands are performed (tests, where both
 * sides share one thread); without arguments the defaults return.
 * @public
 */
export function configureRecipeWorkers(options: { createWorker?: () => RecipeWorkerLike; perform?: typeof perform } = {}): void {
  createWorker = options.createWorker ?? defaultWorker;
  perform = options.perform ?? invoke;
  idle.length = 0;
}

/** Not in golden-direct mode, workers exist, and "tavik:recipe-worker" is not "0" (unreadable storage allows them). */
export function shouldUseRecipeWorker(): boolean {
  const workers = typeof Worker !== "undefined" || createWorker !== defaultWorker;
  return !isRecipeFfmpegGoldenDirect() && workers && readStored("local", LOCAL_KEYS.recipeWorker) !== "0";
}

/** The request as data, or null when its custom recipe has steps the worker cannot make again. */
export function workerRequestOf(request: RunRequest): WorkerRunRequest | null {
  if (!request.customRecipe) return request as WorkerRunRequest;
  const data = recipeAsData(request.customRecipe);
  return data ? { ...request, customRecipe: data } : null;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const transcriptNamed = (args: Record<string, unknown>) => [args.id, args.transcriptId].find((v): v is string => typeof v === "string" && v !== "");

/** Performs one forwarded command; the interface's cached copy of the row it names goes. */
async function answer(port: MessagePort, request: Partial<InvokeRequest>): Promise<void> {
  if (typeof request.id !== "string" || typeof request.cmd !== "string") return;
  const args = request.args ?? {};
  let reply: InvokeResponse;
  try {
    reply = { type: "invoke-response", id: request.id, result: await perform(request.cmd, args) };
  } catch (error) {
    reply = { type: "invoke-response", id: request.id, error: errorText(error) };
  }
  const transcriptId = transcriptNamed(args);
  if (transcriptId) invalidateTranscriptRowCache(transcriptId);
  port.postMessage(reply);
}

function takeWorker(): PooledWorker {
  return idle.pop() ?? { worker: createWorker(), ready: false };
}

export function executeRecipeInWorker(request: WorkerRunRequest): Promise<RecipeExecutionResult> {
  const pooled = takeWorker();
  const { worker } = pooled;
  const runId = crypto.randomUUID();
  const channel = new MessageChannel();
  return new Promise<RecipeExecutionResult>((resolve, reject) => {
    const end = (keep: boolean) => {
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onFailure);
      worker.removeEventListener("messageerror", onFailure);
      channel.port1.close();
      if (keep) idle.push(pooled);
      else worker.terminate();
    };
    const onMessage = (event: Event) => {
      const message = (event as MessageEvent).data as FromWorker;
      if (message?.type === "ready") pooled.ready = true;
      if (message?.type !== "done" && message?.type !== "error") return;
      if (message.runId !== runId) return;
      end(true);
      if (message.type === "done") resolve(message.result);
      else reject(new Error(message.error || WORKER_FAILED));
    };
    const onFailure = (event: Event) => {
      end(false);
      if (!pooled.ready) {
        reject(new RecipeWorkerUnavailable("the recipe worker could not be loaded"));
        return;
      }
      const text = (event as ErrorEvent).message || WORKER_FAILED;
      const id = request.executionId;
      const recorded = id ? updateTranscriptError(id, text).catch((error) => console.error("Failed to persist transcript error", error)) : Promise.resolve();
      void recorded.then(() => reject(new Error(text)));
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onFailure);
    worker.addEventListener("messageerror", onFailure);
    channel.port1.onmessage = (event) => {
      const data = event.data as Partial<InvokeRequest> | null;
      if (data?.type === "invoke-request") void answer(channel.port1, data);
    };
    const message: ToWorker = { type: "run", runId, request, invokePort: channel.port2 };
    worker.postMessage(message, [channel.port2]);
  });
}
