import { afterEach, describe, expect, it } from "vitest";
import { createFrameSampler, type PerfEvent, perfTrace, setPerfTraceSink, withPerfTrace } from "./perfTrace";

afterEach(() => setPerfTraceSink());

function recorded(): PerfEvent[] {
  const events: PerfEvent[] = [];
  setPerfTraceSink((event) => events.push(event));
  return events;
}

describe("perf spans", () => {
  it("a rejected operation still sends its span, then rethrows", async () => {
    const events = recorded();
    const failure = new Error("core gone");
    const work = () => new Promise<never>((_, reject) => setTimeout(() => reject(failure), 5));
    await expect(withPerfTrace("recipe.sink.usageLedger", work, { transcriptId: "t1" })).rejects.toBe(failure);
    expect(events).toHaveLength(1);
    const span = events[0].value as Record<string, number | string>;
    expect(events[0].kind).toBe("timing.span");
    expect(span).toMatchObject({ name: "recipe.sink.usageLedger", category: "ui", transcriptId: "t1" });
    expect(Object.keys(span)).not.toContain("meta");
    expect(span.endedAt as number).toBeGreaterThanOrEqual(span.startedAt as number);
    expect(span.durationMs).toBe(Math.round((span.durationMs as number) * 100) / 100);
    expect(span.durationMs as number).toBeGreaterThan(0);
  });

  it("a span given as a duration ends now; details only when there are some", () => {
    const events = recorded();
    perfTrace.emitSpan("trm.ingest", 12.3456, { category: "audio", meta: { files: 2 } });
    perfTrace.markMilestone("m", { meta: {} });
    const [ingest, milestone] = events.map((e) => e.value);
    expect(ingest).toMatchObject({ category: "audio", durationMs: 12.35, meta: { files: 2 } });
    expect((ingest.endedAt as number) - (ingest.startedAt as number)).toBeCloseTo(12.3456, 2);
    expect(milestone).toEqual({ name: "m", category: "ui", startedAt: milestone.endedAt, endedAt: milestone.endedAt, durationMs: 0 });
  });
});

describe("frame sampler", () => {
  it("a window of frames gives one event with its slow frames and p95; without a sink nothing is sent", () => {
    const events = recorded();
    const sampler = createFrameSampler("playhead.rAF", { windowMs: 60_000 });
    for (const ms of [...Array(18).fill(5), 20, 40]) sampler.sample(ms);
    expect(events).toEqual([]);
    sampler.flush();
    expect(events).toEqual([{ kind: "timing.frame", value: { name: "playhead.rAF", windowMs: 60_000, frames: 20, slowFrames: 2, p95Ms: 20 } }]);
    sampler.flush();
    expect(events).toHaveLength(1);
    setPerfTraceSink();
    sampler.sample(5);
    sampler.flush();
    expect(events).toHaveLength(1);
  });
});
