import { describe, expect, it } from "vitest";
import { createPerfAggregator, RING_SLOTS } from "./perfAggregator";

const span = (name: string, durationMs?: number) => ({ type: "span", kind: "timing.span", value: { name, durationMs } });
const frame = (name: string, p95Ms: number) => ({ type: "frame", kind: "timing.frame", value: { name, windowMs: 5000, frames: 300, slowFrames: 3, p95Ms } });

describe("perf aggregator", () => {
  it("9000 spans in one window flush the newest 8192 and report 808 dropped", () => {
    const aggregator = createPerfAggregator();
    for (let i = 0; i < 9000; i++) aggregator.record(span("ipc.get_setting", i));
    const flushed = aggregator.flush();
    expect(flushed?.events).toHaveLength(RING_SLOTS);
    expect(flushed?.dropped).toBe(808);
    expect(flushed?.events[0]).toEqual({ kind: "timing.span", value: { name: "ipc.get_setting", durationMs: 808 } });
    expect(flushed?.events.at(-1)?.value.durationMs).toBe(8999);
    // every span counts in the statistics, dropped or not
    expect(flushed?.summary[0]).toMatchObject({ name: "ipc.get_setting", count: 9000, maxMs: 8999 });
    // the ring is empty and the drop count reset
    expect(aggregator.flush()).toBeNull();
  });

  it("p95 comes from the first 200 durations; statistics outlive flushes", () => {
    const aggregator = createPerfAggregator();
    for (let i = 1; i <= 100; i++) aggregator.record(span("editor.mount", i));
    aggregator.flush();
    // 200 kept in all: 1..100, then 101..200; 201..300 count but are not kept
    for (let i = 101; i <= 300; i++) aggregator.record(span("editor.mount", i));
    const [entry] = aggregator.flush()?.summary ?? [];
    // index min(199, ⌊0.95 × 200⌋) = 190 of 1..200
    expect(entry).toEqual({ name: "editor.mount", count: 300, totalMs: 45150, maxMs: 300, p95Ms: 191 });
  });

  it("frames count with their p95; a span without name or duration is unknown and 0 ms; other messages are ignored", () => {
    const aggregator = createPerfAggregator();
    aggregator.record(frame("playhead.rAF", 18.25));
    aggregator.record({ type: "span", kind: "timing.span", value: {} });
    for (const junk of [null, "span", { type: "span", kind: "timing.frame", value: {} }, { type: "job", kind: "timing.job", value: {} }, { type: "span", kind: "timing.span" }]) {
      aggregator.record(junk);
    }
    const flushed = aggregator.flush();
    expect(flushed?.events.map((e) => e.kind)).toEqual(["timing.frame", "timing.span"]);
    expect(flushed?.summary).toEqual([
      { name: "playhead.rAF", count: 1, totalMs: 18.25, maxMs: 18.25, p95Ms: 18.25 },
      { name: "unknown", count: 1, totalMs: 0, maxMs: 0, p95Ms: 0 },
    ]);
  });

  it("the summary holds the 40 names with the most total time, most first", () => {
    const aggregator = createPerfAggregator();
    for (let i = 1; i <= 45; i++) aggregator.record(span(`s${i}`, i));
    const summary = aggregator.flush()?.summary ?? [];
    expect(summary).toHaveLength(40);
    expect(summary[0].name).toBe("s45");
    expect(summary.at(-1)?.name).toBe("s6");
  });
});
