import { afterEach, describe, expect, it, vi } from "vitest";
import type { PerfEvent } from "../common/perfTrace";
import { createPerfQueue } from "./perfQueue";

afterEach(() => vi.restoreAllMocks());

const events = (n: number): PerfEvent[] => Array.from({ length: n }, (_, i) => ({ kind: "timing.span", value: { name: `s${i}` } }));

describe("perf queue", () => {
  it("sends at most 64 events a batch, one batch scheduled at a time, oldest first", () => {
    const sent: PerfEvent[][] = [];
    const idle: (() => void)[] = [];
    const queue = createPerfQueue(async (batch) => sent.push(batch), (callback) => idle.push(callback));
    queue.push(events(100));
    queue.push(events(50));
    expect(idle).toHaveLength(1);
    while (idle.length > 0) idle.shift()?.();
    expect(sent.map((b) => b.length)).toEqual([64, 64, 22]);
    expect(sent[0][0].value.name).toBe("s0");
    expect(sent[2].at(-1)?.value.name).toBe("s49");
  });

  it("a failed batch is warned and not sent again", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const send = vi.fn(() => Promise.reject("store busy"));
    const queue = createPerfQueue(send, (callback) => callback());
    queue.push(events(3));
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("[tavik:perf] append_perf_events failed", "store busy"));
    expect(send).toHaveBeenCalledTimes(1);
  });
});
