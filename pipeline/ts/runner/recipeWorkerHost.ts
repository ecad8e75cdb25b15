// The recipe worker's side of a run: every command of the run goes as a message over the run's
// port to the interface thread, which performs it and answers. One run per message; a worker
// serves one run at a time, so the bridge and its table of pending calls belong to that run.
import { setInvokeBridge } from "../../../ui/client";
import type { RecipeExecutionResult } from "../model/records";
import type { RunRequest } from "./recipeChoice";
import { type RecipeData, recipeFromData } from "./recipeData";
import { runRecipeCore } from "./recipeRunner";

/** The run request as it crosses: a custom recipe only as data. */
export type WorkerRunRequest = Omit<RunRequest, "customRecipe"> & { customRecipe?: RecipeData };

export type ToWorker = { type: "run"; runId: string; request: WorkerRunRequest; invokePort: MessagePort };
export type FromWorker =
  | { type: "ready" }
  | { type: "done"; runId: string; result: RecipeExecutionResult }
  | { type: "error"; runId: string; error: string };
export type InvokeRequest = { type: "invoke-request"; id: string; cmd: string; args: Record<string, unknown> };
export type InvokeResponse = { type: "invoke-response"; id: string; result?: unknown; error?: string };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function handleRecipeWorkerMessage(message: unknown, post: (reply: FromWorker) => void): Promise<void> {
  const run = message as Partial<ToWorker> | null;
  if (run?.type !== "run" || !run.request || !run.invokePort || !run.runId) return;
  const { runId, request, invokePort: port } = run;
  const pending = new Map<string, { resolve: (value: unknown) => void; reject: (error: unknown) => void }>();
  port.onmessage = (event: MessageEvent) => {
    const reply = event.data as Partial<InvokeResponse> | null;
    if (reply?.type !== "invoke-response" || typeof reply.id !== "string") return;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    // an empty error text is no error
    if (reply.error) call.reject(reply.error);
    else call.resolve(reply.result);
  };
  setInvokeBridge(
    (cmd, args) =>
      new Promise((resolve, reject) => {
        const id = crypto.randomUUID();
        pending.set(id, { resolve, reject });
        port.postMessage({ type: "invoke-request", id, cmd, args: args ?? {} } satisfies InvokeRequest);
      }),
  );
  try {
    const { customRecipe, ...rest } = request;
    const full: RunRequest = { ...rest, ...(customRecipe ? { customRecipe: recipeFromData(customRecipe) } : {}) };
    const result = await runRecipeCore(full, full.input);
    post({ type: "done", runId, result });
  } catch (error) {
    post({ type: "error", runId, error: errorText(error) });
  } finally {
    setInvokeBridge();
    pending.clear();
    port.close();
  }
}
