// The one place that talks to the desktop shell's script bridge. Inside the shell a user script
// defines `__tavikBridge` before any module runs; in a plain browser (or a worker) it is absent.

export type InvokeArgs = Record<string, unknown>;

/** Replaces the shell as the target of every `invoke` (the recipe worker forwards over a port). */
export type InvokeBridge = (name: string, args: InvokeArgs) => Promise<unknown>;

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

interface ShellBridge {
  invoke(name: string, args: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: EventHandler): Unlisten;
  /** Work the shell awaits (for a few seconds at most) before its window closes or the application ends. */
  beforeClose?(handler: () => Promise<unknown>): Unlisten;
}

declare global {
  var __tavikBridge: ShellBridge | undefined;
}

let installedBridge: InvokeBridge | undefined;

function shellBridge(): ShellBridge | undefined {
  const bridge = globalThis.__tavikBridge;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

export function isInsideShell(): boolean {
  return shellBridge() !== undefined;
}

/** Installs a bridge that takes every further call; `setInvokeBridge()` removes it again. */
export function setInvokeBridge(bridge?: InvokeBridge): void {
  installedBridge = bridge;
}

function currentTarget(): InvokeBridge | undefined {
  if (installedBridge) return installedBridge;
  const shell = shellBridge();
  return shell && ((name, args) => shell.invoke(name, args));
}

// Callers show and compare the core's text, so whatever a bridge rejects with becomes that text.
function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function notInShellError(name: string): string {
  return `Command ${name} is not available outside the desktop shell`;
}

/** Sends one command; resolves to its JSON reply or rejects with the core's error text. */
export async function invoke<T = unknown>(name: string, args: InvokeArgs = {}): Promise<T> {
  const target = currentTarget();
  if (!target) throw notInShellError(name);
  try {
    return (await target(name, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** True when core events can reach this copy of the client (inside the shell). @public */
export function canListen(): boolean {
  return typeof shellBridge()?.listen === "function";
}

/**
 * Subscribes to a core event. Outside the shell nothing is ever emitted, so the subscription is
 * inert. The returned function may be called any number of times.
 */
export function listen(event: string, handler: EventHandler): Unlisten {
  const bridge = shellBridge();
  if (!bridge || typeof bridge.listen !== "function") return () => {};
  // A failing handler must not stop the shell from delivering the event to the others.
  const guarded: EventHandler = (payload) => {
    try {
      handler(payload);
    } catch (error) {
      console.error(`[tavik:fe] handler for "${event}" failed`, error);
    }
  };
  let unlisten: Unlisten | undefined = bridge.listen(event, guarded);
  return () => {
    const stop = unlisten;
    unlisten = undefined;
    stop?.();
  };
}

/**
 * Runs `handler` when the window is about to close or the application to end: the shell waits for
 * its promise (for a bounded time) first. Outside the shell nothing closes this way.
 */
export function beforeWindowCloses(handler: () => Promise<unknown>): Unlisten {
  const bridge = shellBridge();
  if (!bridge || typeof bridge.beforeClose !== "function") return () => {};
  return bridge.beforeClose(handler);
}
