// The fake speech and language-model service (tavik-fake-replicate of the build tree) for suites
// on the real core: started in beforeAll, scripted through its control routes, stopped afterwards.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { afterAll, beforeAll } from "vitest";
import { builtProgram } from "./coreBridge";

const FAKE_REPLICATE_TOKEN = "r8_fake_token_123";

interface FakePredictionState {
  status: "starting" | "processing" | "succeeded" | "failed" | "canceled";
  output?: unknown;
  error?: unknown;
}

interface FakeRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: string;
}

interface FakeReplicate {
  baseUrl: string;
  /** The environment that points a core at this fake. */
  coreEnv: () => Record<string, string>;
  requests(): Promise<FakeRequest[]>;
  uploads(): Promise<{ name: string; size: number }[]>;
  scriptPredictions(states: FakePredictionState[]): Promise<void>;
  scriptModelRuns(states: FakePredictionState[]): Promise<void>;
  /** Language-model runs answer `prefix` followed by the request's `input.prompt`; null: off. */
  echoModelRuns(prefix: string | null): Promise<void>;
  inject(endpoint: "upload" | "create" | "create-for-model" | "read", reply: { status: number; body: string; headers?: Record<string, string> }): Promise<void>;
  reportCost(on: boolean): Promise<void>;
  stop(): Promise<void>;
}

async function startFakeReplicate(): Promise<FakeReplicate> {
  const child = spawn(builtProgram("tests/fakes/tavik-fake-replicate"), [FAKE_REPLICATE_TOKEN], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise<void>((done) => child.on("exit", () => done()));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const baseUrl = (await lines.next()).value as string;
  const control = (await lines.next()).value as string;
  const read = async <T>(path: string): Promise<T> => (await fetch(`${control}/__fake/${path}`)).json() as Promise<T>;
  const post = async (path: string, body: unknown): Promise<void> => {
    const reply = await fetch(`${control}/__fake/${path}`, { method: "POST", body: JSON.stringify(body) });
    if (!reply.ok) throw new Error(`fake control ${path}: ${await reply.text()}`);
  };
  return {
    baseUrl,
    coreEnv: () => ({ REPLICATE_API_BASE_URL: baseUrl, REPLICATE_API_TOKEN: FAKE_REPLICATE_TOKEN }),
    requests: () => read("requests"),
    uploads: () => read("uploads"),
    scriptPredictions: (states) => post("predictions", states),
    scriptModelRuns: (states) => post("model-runs", states),
    echoModelRuns: (prefix) => post("echo", { prefix }),
    inject: (endpoint, reply) => post("inject", { endpoint, ...reply }),
    reportCost: (on) => post("cost", { on }),
    async stop() {
      child.stdin.end();
      await ended;
    },
  };
}

/** A fake for the suite: started before the suite's later beforeAll hooks, stopped after it. */
export function useFakeReplicate(): () => FakeReplicate {
  let fake: FakeReplicate | undefined;
  beforeAll(async () => {
    fake = await startFakeReplicate();
  });
  afterAll(async () => {
    await fake?.stop();
  });
  return () => {
    if (!fake) throw new Error("the fake starts in beforeAll");
    return fake;
  };
}
