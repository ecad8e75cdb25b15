import { describe, expect, it } from "vitest";
import { findGoldenRequest, type GoldenLookup, parseGoldenRunRequest, POLL_ATTEMPTS } from "./request";

const valid = { active: true, caseId: "c1", runDir: "/tmp/run", trmPaths: ["/a.trm"] };

describe("parseGoldenRunRequest", () => {
  const cases: { what: string; value: unknown; ok: boolean }[] = [
    { what: "complete request", value: valid, ok: true },
    // the packaged asset is never a request
    { what: "empty object", value: {}, ok: false },
    { what: "inactive", value: { ...valid, active: false }, ok: false },
    // a truthy value other than true also passes
    { what: "active as 1", value: { ...valid, active: 1 }, ok: true },
    { what: "empty case id", value: { ...valid, caseId: "" }, ok: false },
    { what: "no run dir", value: { ...valid, runDir: undefined }, ok: false },
    { what: "no recordings", value: { ...valid, trmPaths: [] }, ok: false },
    { what: "array", value: [valid], ok: false },
  ];
  it.each(cases)("$what", ({ value, ok }) => {
    expect(parseGoldenRunRequest(value) !== null).toBe(ok);
  });
});

describe("findGoldenRequest", () => {
  function lookup(overrides: Partial<GoldenLookup>) {
    const seen = { fetches: 0, sleeps: 0, reads: [] as string[] };
    const l: GoldenLookup = {
      insideShell: () => true,
      launchConfig: async () => null,
      readText: async (path) => {
        seen.reads.push(path);
        throw "Failed to read file: no such file";
      },
      fetchRequestFile: async () => {
        seen.fetches++;
        return "{}";
      },
      sleep: async () => {
        seen.sleeps++;
      },
      ...overrides,
    };
    return { l, seen };
  }

  const cases: {
    what: string;
    overrides: Partial<GoldenLookup>;
    found: boolean;
    fetches: number;
    reads?: string[];
  }[] = [
    // a normal start: the launch configuration is null, so no poll and no wait at all
    { what: "no launch request", overrides: {}, found: false, fetches: 0 },
    // without the shell there is no core to run a recipe: render at once
    { what: "plain browser", overrides: { insideShell: () => false }, found: false, fetches: 0 },
    // a request path is trimmed and its file used
    {
      what: "launch request file",
      overrides: {
        launchConfig: async () => ({ requestPath: "  /tmp/req.json " }),
        readText: async () => JSON.stringify(valid),
      },
      found: true,
      fetches: 0,
    },
    // an unreadable request file falls back to the full poll, which finds only "{}"
    {
      what: "unreadable launch request",
      overrides: { launchConfig: async () => ({ requestPath: "/tmp/missing.json" }) },
      found: false,
      fetches: POLL_ATTEMPTS,
      reads: ["/tmp/missing.json"],
    },
    // golden-run mode without a request path: nothing is read, the served files are polled
    {
      what: "golden run without a request path",
      overrides: { launchConfig: async () => ({ requestPath: "  " }) },
      found: false,
      fetches: POLL_ATTEMPTS,
      reads: [],
    },
    // ... and a request served there starts the run
    {
      what: "golden run without a request path, served request",
      overrides: { launchConfig: async () => ({ requestPath: "" }), fetchRequestFile: async () => JSON.stringify(valid) },
      found: true,
      fetches: 0,
      reads: [],
    },
    // a core that cannot answer the question has no golden run to offer: no wait either
    {
      what: "launch config fails",
      overrides: {
        launchConfig: async () => {
          throw "Command get_golden_launch_config is not available yet";
        },
      },
      found: false,
      fetches: 0,
    },
    // a named but invalid request file: the served request is polled for and taken
    {
      what: "invalid launch request, served request on the third poll",
      overrides: (() => {
        let n = 0;
        return {
          launchConfig: async () => ({ requestPath: "/tmp/req.json" }),
          readText: async () => "{}",
          fetchRequestFile: async () => (++n === 3 ? JSON.stringify(valid) : "{}"),
        };
      })(),
      found: true,
      fetches: 0,
    },
  ];
  it.each(cases)("$what", async ({ overrides, found, fetches, reads }) => {
    const { l, seen } = lookup(overrides);
    expect((await findGoldenRequest(l)) !== null).toBe(found);
    if (!overrides.fetchRequestFile) expect(seen.fetches).toBe(fetches);
    if (fetches) expect(seen.sleeps).toBe(POLL_ATTEMPTS);
    if (reads) expect(seen.reads).toEqual(reads);
  });
});
