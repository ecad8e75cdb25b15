import { describe, expect, it } from "vitest";
import { classifyPerfSpan, classifyPerfSummary } from "./perfClasses";

describe("span classes", () => {
  const cases: { name: string; class: string }[] = [
    { name: "editor.getTranscript.slow", class: "ipc" },
    { name: "ipc.get_transcript", class: "ipc" },
    // "ipc." anywhere in the name
    { name: "recipe.ipc.step", class: "ipc" },
    { name: "waveform.redrawAll", class: "playback" },
    { name: "segmentList.playhead", class: "playback" },
    { name: "main.longtask", class: "ui" },
    { name: "editor.blocksReady", class: "ui" },
    { name: "decode_blocking_peaks", class: "native" },
    // the native test ignores case; the playback test comes first
    { name: "editor.mixPeaks", class: "native" },
    { name: "Worker.FFmpeg.split", class: "native" },
    { name: "trm.ingest", class: "other" },
  ];
  it.each(cases)("$name is $class", ({ name, class: expected }) => {
    expect(classifyPerfSpan(name).class).toBe(expected);
  });

  it("a summary gets its class totals and its entries by total time", () => {
    const entry = (name: string, count: number, totalMs: number) => ({ name, count, totalMs, maxMs: totalMs, p95Ms: totalMs });
    const { byClass, top } = classifyPerfSummary([entry("ipc.a", 2, 0.1), entry("trm.ingest", 1, 5), entry("ipc.b", 3, 0.2)]);
    expect(byClass).toEqual({ ipc: { count: 5, totalMs: 0.3 }, other: { count: 1, totalMs: 5 } });
    expect(top.map((e) => [e.name, e.label])).toEqual([
      ["trm.ingest", "Other"],
      ["ipc.b", "IPC / payload"],
      ["ipc.a", "IPC / payload"],
    ]);
  });
});
