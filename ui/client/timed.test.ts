import { afterEach, describe, expect, it } from "vitest";
import { type PerfEvent, setPerfTraceEnabled, setPerfTraceSink } from "../common/perfTrace";
import { invokeTimed } from "./timed";
import { setInvokeBridge } from "./transport";

afterEach(() => {
  setInvokeBridge();
  setPerfTraceSink();
  setPerfTraceEnabled(true);
});

describe("timed invoke", () => {
  const cases: { what: string; args: Record<string, unknown>; options?: { transcriptId?: string }; transcriptId?: string }[] = [
    { what: "options first", args: { transcriptId: "a", id: "b" }, options: { transcriptId: "c" }, transcriptId: "c" },
    { what: "then transcriptId", args: { transcriptId: "a", id: "b" }, transcriptId: "a" },
    { what: "then id", args: { id: "b" }, transcriptId: "b" },
    // a non-text id names no transcript
    { what: "none", args: { id: 7 }, transcriptId: undefined },
  ];
  it.each(cases)("the span's transcript: $what", async ({ args, options, transcriptId }) => {
    const events: PerfEvent[] = [];
    setPerfTraceSink((e) => events.push(e));
    setInvokeBridge(async () => "ok");
    await invokeTimed("ffprobe_audio", args, options);
    expect(events).toHaveLength(1);
    expect(events[0].value).toMatchObject({ name: "ipc.ffprobe_audio", category: "ipc", meta: { cmd: "ffprobe_audio" } });
    expect(events[0].value.transcriptId).toBe(transcriptId);
  });

  it("a failing command still ends its span and rejects with the core's text", async () => {
    const events: PerfEvent[] = [];
    setPerfTraceSink((e) => events.push(e));
    setInvokeBridge(() => Promise.reject("Failed to run ffprobe: gone"));
    await expect(invokeTimed("ffprobe_audio", { filePath: "/a" })).rejects.toBe("Failed to run ffprobe: gone");
    expect(events).toHaveLength(1);
  });

  it("nothing is produced while tracing is off", async () => {
    const events: PerfEvent[] = [];
    setPerfTraceSink((e) => events.push(e));
    setPerfTraceEnabled(false);
    setInvokeBridge(async () => null);
    await invokeTimed("ffprobe_audio", {});
    expect(events).toEqual([]);
  });
});
