// The real core as the shell bridge of a Vitest suite: `tavik-invoke --stdio` runs with a private
// HOME and XDG folders, and `globalThis.__tavikBridge` forwards `invoke` and `listen` to it, so
// that ui/client behaves as inside the application. A suite calls `useCoreBridge()` inside
// `describeWithCore(…)`; without a built core the suite is skipped (coreGlobalSetup.ts prints the
// one line about it, or fails the run when the core is required).
import { type ChildProcessWithoutNullStreams, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, beforeAll, describe } from "vitest";
import type { InvokeArgs } from "../client";
import type { EventHandler } from "../client/transport";

const repo = resolve(dirname(new URL(import.meta.url).pathname), "../..");

/** The core's test binary: TAVIK_INVOKE_BINARY, else the one in the checkout's build folder. */
export const coreBinary = process.env.TAVIK_INVOKE_BINARY ?? join(repo, "build/core/tavik-invoke");
export const coreBuilt = existsSync(coreBinary);
const buildDir = resolve(dirname(coreBinary), "..");

/** A built program of the build tree that the core's binary belongs to (fakes, tools). */
export const builtProgram = (relative: string) => join(buildDir, relative);

// Real ffmpeg work on cores shared with the other suites: far above Vitest's 5 s default.
const CORE_TEST_TIMEOUT_MS = 120_000;

/** Runs the suite only when the core is built. */
export function describeWithCore(name: string, suite: () => void): void {
  describe.skipIf(!coreBuilt)(name, { timeout: CORE_TEST_TIMEOUT_MS }, suite);
}

type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };
type Line = Reply | { event: string; payload: unknown };

interface CoreProcess {
  /** The private HOME of this core. */
  home: string;
  /** Every event the core emitted, in order. */
  events: { event: string; payload: unknown }[];
  /** What the core wrote to standard error (its log). */
  stderr: () => string;
  invoke(name: string, args: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
  stop(): Promise<void>;
}

/** Starts one core; `env` is added to (and may replace) the private environment. */
function startCore(env: Record<string, string | undefined> = {}): CoreProcess {
  const home = mkdtempSync(join(tmpdir(), "tavik-core-"));
  const xdg = { XDG_DATA_HOME: ".local/share", XDG_CONFIG_HOME: ".config", XDG_CACHE_HOME: ".cache", XDG_STATE_HOME: ".local/state" };
  const folders = Object.fromEntries(Object.entries(xdg).map(([key, sub]) => [key, join(home, sub)]));
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  const child: ChildProcessWithoutNullStreams = spawn(coreBinary, ["--stdio"], {
    env: {
      ...process.env,
      HOME: home,
      ...folders,
      // no desktop secret service: credentials come from the environment a test gives
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/tavik-no-bus",
      DISPLAY: undefined,
      WAYLAND_DISPLAY: undefined,
      TAVIK_SKIP_UPDATE_CHECK: "1",
      ...env,
    },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: string) => void }>();
  const listeners = new Map<string, Set<EventHandler>>();
  const events: CoreProcess["events"] = [];
  const log: string[] = [];
  let nextId = 1;
  let exited = false;
  const ended = new Promise<void>((done) =>
    child.on("exit", (code, signal) => {
      exited = true;
      for (const call of pending.values()) call.reject(`the core ended (${signal ?? code}) before it answered`);
      pending.clear();
      done();
    }),
  );
  child.stderr.setEncoding("utf8").on("data", (text: string) => log.push(text));
  createInterface({ input: child.stdout }).on("line", (text) => {
    const line = JSON.parse(text) as Line;
    if ("event" in line) {
      events.push({ event: line.event, payload: line.payload });
      for (const handler of listeners.get(line.event) ?? []) handler(line.payload);
      return;
    }
    const call = pending.get(line.id);
    pending.delete(line.id);
    if (line.ok) call?.resolve(line.value);
    else call?.reject(line.error);
  });
  return {
    home,
    events,
    stderr: () => log.join(""),
    invoke(name, args) {
      if (exited) return Promise.reject(`the core has ended; ${name} was not sent`);
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        child.stdin.write(`${JSON.stringify({ id, name, args })}\n`);
      });
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set.add(handler));
      return () => void set.delete(handler);
    },
    async stop() {
      child.stdin.end();
      const killer = setTimeout(() => child.kill("SIGKILL"), 10_000);
      await ended;
      clearTimeout(killer);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/**
 * Starts a core before the suite's tests, installs it as the shell bridge and stops it after
 * them. The returned function gives the running core. `env` may be a function, called in
 * beforeAll (after the suite's own earlier beforeAll hooks, e.g. one starting a fake service).
 */
export function useCoreBridge(env: Record<string, string> | (() => Record<string, string>) = {}): () => CoreProcess {
  let core: CoreProcess | undefined;
  beforeAll(() => {
    core = startCore(typeof env === "function" ? env() : env);
    globalThis.__tavikBridge = { invoke: core.invoke, listen: core.listen };
  });
  afterAll(async () => {
    globalThis.__tavikBridge = undefined;
    await core?.stop();
  });
  return () => {
    if (!core) throw new Error("the core starts in beforeAll");
    return core;
  };
}

/** The generated audio fixtures of the build tree (see tests/fixtures/make-fixtures.sh). */
export const fixturesDir = join(buildDir, "fixtures");
export const fixture = (name: string) => join(fixturesDir, name);
