import { afterEach, describe, expect, it } from "vitest";
import { createFrameSampler, type PerfEvent, perfTrace, setPerfTraceEnabled, setPerfTraceSink, withPerfTrace } from "./perfTrace";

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
  it("a window of 300 frames, 30 of them over 16 ms, sends one frame event with its p95", () => {
    const events = recorded();
    let clock = 1000;
    const sampler = createFrameSampler("playhead.rAF", { transcriptId: "t1", now: () => clock });
    // 270 frames of 10 ms, then 30 slow ones of 20 … 49 ms; the window closes with the 300th
    const durations = [...Array(270).fill(10), ...Array.from({ length: 30 }, (_, i) => 20 + i)];
    durations.forEach((ms, i) => {
      clock = 1000 + (i === 299 ? 5000 : i * 16);
      sampler.record(ms);
    });
    // p95: index min(299, ⌊0.95 × 300⌋) = 285 of the sorted frames, the 16th slow one
    expect(events).toEqual([{ kind: "timing.frame", value: { name: "playhead.rAF", windowMs: 5000, frames: 300, slowFrames: 30, p95Ms: 35, transcriptId: "t1" } }]);
    // the next window starts empty; a stopped loop sends what it has, once
    sampler.record(16);
    clock += 40;
    sampler.record(16.5);
    sampler.flush();
    sampler.flush();
    expect(events.slice(1).map((e) => e.value)).toEqual([{ name: "playhead.rAF", windowMs: 40, frames: 2, slowFrames: 1, p95Ms: 16.5, transcriptId: "t1" }]);
  });

  it("while tracing is off a sampler keeps nothing", () => {
    const events = recorded();
    const sampler = createFrameSampler("waveform.redraw");
    setPerfTraceEnabled(false);
    sampler.record(30);
    setPerfTraceEnabled(true);
    sampler.flush();
    expect(events).toEqual([]);
  });
});
