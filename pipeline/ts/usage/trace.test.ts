import { afterEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { installUsageTraceSink, usageTraceLog } from "./trace";

afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

describe("usage trace sink of a loaded copy", () => {
  it("sends each line to the core without waiting, and only warns when that fails", async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const calls: [string, unknown][] = [];
    setInvokeBridge(async (name, args) => {
      calls.push([name, args]);
      throw "store busy";
    });
    installUsageTraceSink(); // already installed when the module loaded: no second sink
    usageTraceLog("persist_recipe", "hello", undefined, { transcriptId: "t1" });
    usageTraceLog("enrich_recipe", "bye");
    expect(calls).toEqual([
      ["append_usage_trace_log", { line: "[tavik:usage] persist_recipe transcript=t1 — hello", transcriptId: "t1" }],
      ["append_usage_trace_log", { line: "[tavik:usage] enrich_recipe — bye", transcriptId: null }],
    ]);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    expect(warn).toHaveBeenCalledWith("[tavik:usage] append_usage_trace_log failed", "store busy");
  });
});
