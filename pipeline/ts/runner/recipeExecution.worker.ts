// The recipe worker: its own copy of the recipe package and of the command client, which sends
// every command of a run back to the interface thread.
import { handleRecipeWorkerMessage } from "./recipeWorkerHost";

const scope = globalThis as unknown as { postMessage(message: unknown): void; addEventListener(type: "message", listener: (event: MessageEvent) => void): void };
scope.addEventListener("message", (event) => void handleRecipeWorkerMessage(event.data, (reply) => scope.postMessage(reply)));
// loaded: a failure from now on is a failure of a run, not of the worker's loading
scope.postMessage({ type: "ready" });
