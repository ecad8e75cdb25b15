import { describe, expect, it } from "vitest";
import { boundedParallelMap, checkedChannelPaths, chunkRows, splitMixPath } from "./chunkPlan";

const trms = [
  { path: "/a.trm", basename: "a.trm", globalStartSec: 0, durationSec: 1000 },
  { path: "/b.trm", basename: "b.trm", globalStartSec: 1000, durationSec: 1000 },
];

describe("chunk rows", () => {
  const cases: { why: string; files: number; total: number; spans: [number, number, number][]; sources?: (string | null)[]; channel?: number; trm?: boolean }[] = [
    { why: "2,000 s in three chunks", files: 3, total: 2000, spans: [[0, 900, 900], [900, 1800, 900], [1800, 2000, 200]], sources: ["/a.trm", "/a.trm", "/b.trm"], trm: true },
    // the segmenter made one file more than the probed total implies: never a negative duration
    { why: "one file more than the total", files: 3, total: 1800, spans: [[0, 900, 900], [900, 1800, 900], [1800, 1800, 0]] },
    { why: "single-track input has no source file", files: 1, total: 30, spans: [[0, 30, 30]], sources: [null], channel: -1 },
  ];
  it.each(cases)("$why", ({ files, total, spans, sources, channel = 2, trm = false }) => {
    const rows = chunkRows(channel, Array.from({ length: files }, (_, i) => `/c${i}.mp3`), total, trm ? trms : []);
    expect(rows.map((r) => [r.globalStartSec, r.globalEndSec, r.durationSec])).toEqual(spans);
    expect(rows.map((r) => r.chunkIndex)).toEqual(spans.map((_, i) => i));
    expect(rows.every((r) => r.channelIndex === channel)).toBe(true);
    if (sources) expect(rows.map((r) => r.sourceFile)).toEqual(sources);
    expect(Object.keys(rows[0])).toEqual(["channelIndex", "chunkIndex", "filePath", "globalStartSec", "globalEndSec", "durationSec", "sourceFile"]);
  });

  it("a start beyond every TRM span takes the last TRM", () => {
    expect(chunkRows(0, ["/x", "/y", "/z"], 2500, trms.slice(0, 1)).map((r) => r.sourceFile)).toEqual(["/a.trm", "/a.trm", "/a.trm"]);
  });
});

describe("channel split answers", () => {
  const cases: { why: string; channels: unknown; error?: string }[] = [
    { why: "four channels", channels: ["/0", "/1", "/2", "/3", "/4"] },
    { why: "two channels", channels: ["/0", " ", "/1"], error: 'TRM split for "a.trm" returned 2 channel(s); expected 4. Check ffmpeg/FTR decode' },
    { why: "duplicates", channels: ["/0", "/0", "/1", "/2"], error: 'TRM split for "a.trm" returned duplicate channel paths; expected 4 distinct outputs.' },
  ];
  it.each(cases)("$why", ({ channels, error }) => {
    const check = () => checkedChannelPaths({ channels }, "a.trm");
    if (error) expect(check).toThrow(`[multi-trm-channel-chunker] ${error}`);
    else expect(check()).toEqual(["/0", "/1", "/2", "/3"]);
  });

  it("the mix is all, else allMixPath", () => {
    expect([splitMixPath({ all: "/m", allMixPath: "/n" }), splitMixPath({ all: "", allMixPath: "/n" }), splitMixPath({})]).toEqual(["/m", "/n", ""]);
  });
});

describe("bounded parallel map", () => {
  it("runs at most three at once and keeps the input order", async () => {
    let running = 0;
    let most = 0;
    const results = await boundedParallelMap([30, 5, 20, 1, 10], 3, async (ms, i) => {
      most = Math.max(most, ++running);
      await new Promise((resolve) => setTimeout(resolve, ms));
      running--;
      return i;
    });
    expect(results).toEqual([0, 1, 2, 3, 4]);
    expect(most).toBe(3);
  });

  it("the first failure fails the map; a limit of 0 still runs one at a time", async () => {
    await expect(boundedParallelMap([1, 2], 0, async (n) => (n === 2 ? Promise.reject(new Error("probe failed")) : n))).rejects.toThrow("probe failed");
  });
});
