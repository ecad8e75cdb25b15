import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { bootstrapGoldenMode } from "./bootstrap";
import type { GoldenRunDeps } from "./goldenRun";
import type { GoldenLookup } from "./request";

const request = { active: true, caseId: "c1", runId: "r1", runDir: "/runs", trmPaths: ["/a.trm"] };
const lookup: GoldenLookup = {
  insideShell: () => true,
  launchConfig: async () => ({ requestPath: "/req.json" }),
  readText: async () => JSON.stringify(request),
  fetchRequestFile: async () => null,
  sleep: async () => {},
};
const run = (success: boolean): GoldenRunDeps => ({
  getUserSettings: async () => ({}) as never,
  updateUserSettings: async () => {},
  processAudioFiles: async () => "t1",
  runRecipe: async () => ({ success, data: success ? [] : undefined, error: success ? undefined : "boom", executionId: "t1", executionTime: 1, stepResults: [], logs: [] }),
  writeTextFile: async () => {},
  now: () => new Date(0),
});

describe("bootstrapGoldenMode", () => {
  let stored: Map<string, string>;
  beforeEach(() => {
    stored = new Map();
    vi.stubGlobal("localStorage", { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v) });
    for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });
  afterEach(() => {
    delete globalThis.__tavikBridge;
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it("a finished run keeps recipes out of the worker and closes the window, whose refusal is ignored", async () => {
    const fake = installFakeBridge({
      get_replicate_config_status: { ok: true, value: { configured: true, source: "environment" } },
      "plugin:window|close": { ok: false, error: "Plugin command plugin:window|close is not allowed" },
    });
    expect(await bootstrapGoldenMode(lookup, run(true))).toBe(true);
    expect(stored.get("tavik:recipe-worker")).toBe("0");
    expect(fake.calls.map((c) => c.name)).toEqual(["get_replicate_config_status", "plugin:window|close"]);
    expect(fake.calls[1].args).toEqual({ label: "main" });
  });

  it("a failed run rejects and leaves the window open; a failing status call does not stop the run", async () => {
    const fake = installFakeBridge({});
    await expect(bootstrapGoldenMode(lookup, run(false))).rejects.toThrow("boom");
    expect(fake.calls.map((c) => c.name)).toEqual(["get_replicate_config_status"]);
  });

  it("no request: the interface renders", async () => {
    expect(await bootstrapGoldenMode({ ...lookup, launchConfig: async () => null }, run(true))).toBe(false);
  });
});
