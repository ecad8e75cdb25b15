import { describe, expect, it } from "vitest";
import { compositeWaveformDiagnostics, DECODE_INDEX_NOTE, FLAT_CHANNEL_NOTE } from "./compositeWaveformDiagnostics";
import {
  buildCompositeColumns,
  bucketPeaks,
  channelColor,
  drawCompositeColumns,
  drawPeakBars,
  fitCanvasToDevicePixels,
  maxAbsAmplitude,
  peakBinRange,
  silenceHatchSpacingPx,
  waveformBarCount,
  waveformPointer,
  wheelWindow,
} from "./waveformPrimitives";
import { drawWaveformScene, type SceneContext, type WaveformLayer, type WaveformScene } from "./waveformScene";

/** A stand-in 2D context that records what is drawn. */
function recordingContext() {
  const calls: (string | number)[][] = [];
  const ctx: SceneContext & { calls: typeof calls } = {
    calls,
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    globalAlpha: 1,
    beginPath: () => calls.push(["beginPath"]),
    rect: (x, y, w, h) => calls.push(["rect", x, y, w, h]),
    fill: () => calls.push(["fill", String(ctx.fillStyle), ctx.globalAlpha]),
    fillRect: (x, y, w, h) => calls.push(["fillRect", String(ctx.fillStyle), ctx.globalAlpha, x, y, w, h]),
    save: () => calls.push(["save"]),
    restore: () => calls.push(["restore"]),
    setLineDash: (d) => calls.push(["dash", ...d]),
    moveTo: (x, y) => calls.push(["moveTo", x, y]),
    lineTo: (x, y) => calls.push(["lineTo", x, y]),
    stroke: () => calls.push(["stroke", String(ctx.strokeStyle)]),
    clearRect: (x, y, w, h) => calls.push(["clearRect", x, y, w, h]),
  };
  return ctx;
}

describe("bars and bins", () => {
  it("a 10 s recording in 1000 px gets 10 bars, a one-hour one 250", () => {
    expect([waveformBarCount(1000, 10), waveformBarCount(1000, 3600), waveformBarCount(2, 0.1)]).toEqual([10, 250, 1]);
  });

  const ranges: [string, [number, number, number, number], [number, number]][] = [
    ["the middle of 100 bins over 10 s", [100, 10, 2.5, 7.5], [25, 75]],
    ["an unknown duration takes every bin", [100, 0, 2, 3], [0, 100]],
    ["an empty window still covers one bin", [100, 10, 5, 5], [50, 51]],
    ["a window past the end is clamped", [100, 10, 9.99, 20], [99, 100]],
    ["no bins count as one", [0, 10, 0, 10], [0, 1]],
  ];
  it.each(ranges)("peakBinRange: %s", (_, args, want) => {
    const r = peakBinRange(...args);
    expect([r.startBin, r.endBin]).toEqual(want);
  });

  it("bucketPeaks: empty buckets are 0, missing values read as 0", () => {
    const out = bucketPeaks([-1], [1], 0, 3, 3);
    expect([Array.from(out.min), Array.from(out.max)]).toEqual([[-1, 0, 0], [1, 0, 0]]);
  });

  it("the scale amplitude covers only the window's bins and is never 0", () => {
    const layer = { min: [-0.9, -0.1], max: [0.2, 0.3], duration: 2 };
    expect([maxAbsAmplitude([layer], 2, 1, 2), maxAbsAmplitude([layer], 2, 0, 1), maxAbsAmplitude([], 2, 0, 1)]).toEqual([0.3, 0.9, 1e-8]);
  });

  it("silence hatching: every 8 px up to 40 periods, 16 px from 41, none from 81", () => {
    expect([40, 41, 80, 81].map(silenceHatchSpacingPx)).toEqual([8, 16, 16, null]);
  });

  it("channel colours wrap both ways", () => {
    expect([0, 4, -1, 5].map(channelColor)).toEqual(["#38bdf8", "#38bdf8", "#fb7185", "#4ade80"]);
  });
});

describe("composite columns", () => {
  const steady = { color: "s", bucketed: { min: [-0.5, -0.5, -0.5, -0.5], max: [0.5, 0.5, 0.5, 0.5] }, gain: 1 };
  const bursty = { color: "b", bucketed: { min: [-0.1, -0.1, -0.1, -1], max: [0.1, 0.1, 0.1, 1] }, gain: 1 };

  it("a steady speaker wins over a bursty one, which takes its burst with the steady layer as bed", () => {
    const { columns, backgroundLayerIndex, referenceLevels, burstShares } = buildCompositeColumns([steady, bursty], 4);
    expect(referenceLevels.map((r) => +r.toFixed(3))).toEqual([0.5, 0.19]);
    expect(burstShares).toEqual([0, 0.25]);
    expect(backgroundLayerIndex).toBe(0);
    expect(columns.map((c) => [c.color, +c.displayGain.toFixed(3), c.bedColor ?? null])).toEqual([
      ["s", 0.945, null],
      ["s", 0.945, null],
      ["s", 0.945, null],
      ["b", 1.2, "s"],
    ]);
  });

  it("the bed is drawn at 0.18 opacity behind its column, and the opacity restored", () => {
    const ctx = recordingContext();
    ctx.globalAlpha = 0.9;
    const { columns } = buildCompositeColumns([steady, bursty], 4);
    drawCompositeColumns(ctx, columns.slice(3), 10, 20, 10, 0, 0.62);
    expect(ctx.calls.map((c) => c.slice(0, 3))).toEqual([["fillRect", "s", 0.18], ["fillRect", "b", 0.9]]);
    expect(ctx.globalAlpha).toBe(0.9);
  });

  it("one layer: its own values, gain 1; bars in one path centred in their slots", () => {
    expect(buildCompositeColumns([steady], 2).columns[0]).toEqual({ color: "s", max: 0.5, min: -0.5, displayGain: 1 });
    const ctx = recordingContext();
    ctx.fillStyle = "#38bdf8";
    drawPeakBars(ctx, { min: [-0.5, -5], max: [0.5, 5] }, 20, 10, 10, 0, 0.5);
    expect(ctx.calls).toEqual([["beginPath"], ["rect", 2.5, 5, 5, 10], ["rect", 12.5, 0, 5, 20], ["fill", "#38bdf8", 1]]);
  });

  it("the backing store follows the device pixels, reallocated only on change", () => {
    const canvas = { width: 0, height: 0, style: { width: "", height: "" } };
    const transforms: number[][] = [];
    const ctx = { setTransform: (...m: number[]) => transforms.push(m) };
    const memo = { width: 0, height: 0, ratio: 0 };
    expect(fitCanvasToDevicePixels(canvas, ctx, 300.5, 44, memo, 2)).toBe(true);
    expect(fitCanvasToDevicePixels(canvas, ctx, 300.5, 44, memo, 2)).toBe(false);
    expect([canvas.width, canvas.height, canvas.style.width, transforms.length]).toEqual([601, 88, "300.5px", 1]);
  });
});

describe("pointer and wheel", () => {
  const drag = (from: number, to: number) => {
    let { state } = waveformPointer({ kind: "idle" }, { kind: "down", time: from });
    state = waveformPointer(state, { kind: "move", time: to }).state;
    return waveformPointer(state, { kind: "up", time: to });
  };
  it("a drag of 0.08 s clears the selection and seeks back; 0.2 s selects", () => {
    expect(drag(10, 10.08).effect).toEqual({ selection: null, seek: 10 });
    expect(drag(10.2, 10).effect).toEqual({ selection: { start: 10, end: 10.2 } });
    expect(waveformPointer({ kind: "idle" }, { kind: "move", time: 3 }).effect).toEqual({});
  });

  it("Ctrl+wheel up over the middle of 100 s gives about 89.3 s, the same time under the pointer, never below 2 s", () => {
    const w = wheelWindow({ start: 0, duration: 100 }, 1000, { deltaY: -1, shiftKey: false, ctrlKey: true, metaKey: false }, 0.5)!;
    expect(w.duration).toBeCloseTo(89.29, 2);
    expect(w.start + 0.5 * w.duration).toBeCloseTo(50);
    let small = { start: 0, duration: 2.1 };
    small = wheelWindow(small, 1000, { deltaY: -1, shiftKey: false, ctrlKey: true, metaKey: false }, 0.5)!;
    expect(small.duration).toBe(2);
    expect(wheelWindow({ start: 0, duration: 10 }, 100, { deltaY: 220, shiftKey: true, ctrlKey: false, metaKey: false }, 0)).toEqual({ start: 10, duration: 10 });
  });
});

describe("composite waveform diagnostics", () => {
  const base = {
    transcriptId: "t",
    filename: "a.trm",
    hasMultiChannel: true,
    compositeOverlayLayerCount: 1,
    mixPeaks: null,
    channelVolumeSeries: null,
    channels: [0, 1].map((index) => ({ index, label: `Ch ${index + 1}`, enabled: true, volume: 1, path: `/c${index}.mp3` })),
    storedPeaks: { 0: { duration: 1, min: [-0.5], max: [0.5] } },
    fetchedPeaks: {},
    now: new Date(0),
  };
  it("a failed fetch with 'Channel index' adds the decode-index note; a flat channel beside a loud one the second", () => {
    const failed = compositeWaveformDiagnostics({ ...base, fetchResults: { 1: { ok: false, error: "Channel index 1 not in file" } } });
    expect(failed.notes).toEqual([DECODE_INDEX_NOTE]);
    expect(failed.channels.map((c) => [c.peakSource, c.peakFetch])).toEqual([["precomputed_db", null], ["none", { ok: false, error: "Channel index 1 not in file" }]]);
    const flat = compositeWaveformDiagnostics({ ...base, fetchedPeaks: { 1: { duration: 1, min: [0], max: [0] } }, fetchResults: { 1: { ok: true } } });
    expect(flat.notes).toEqual([FLAT_CHANNEL_NOTE]);
    expect(flat.channels[1].peaks).toMatchObject({ bins: 1, meanHalfEnvelope: 0 });
  });
});

describe("a redraw of the waveform", () => {
  const layer = (channelIndex: number, color: string, enabled = true, level = 0.5): WaveformLayer => ({
    min: new Float32Array(100).fill(-level),
    max: new Float32Array(100).fill(level),
    duration: 100,
    color,
    enabled,
    label: `Ch ${channelIndex + 1}`,
    channelIndex,
  });
  const scene = (over: Partial<WaveformScene>): WaveformScene => ({
    width: 400,
    height: 44,
    bgColor: "#111827",
    start: 0,
    visible: 100,
    duration: 100,
    layers: [],
    chunkBoundaryTimes: [],
    speechSegments: [],
    silencePeriods: [],
    ...over,
  });
  const draw = (over: Partial<WaveformScene>) => {
    const ctx = recordingContext();
    drawWaveformScene(ctx, scene(over));
    return ctx.calls;
  };
  const periods = (n: number) => Array.from({ length: n }, (_, i) => ({ start: i, end: i + 0.5 }));
  const hatchStrokes = (calls: (string | number)[][]) => calls.filter((c) => c[0] === "stroke" && c[1] === "rgba(148,163,184,0.25)").length;
  const hatchStep = (calls: (string | number)[][]) => {
    const moves = calls.filter((c) => c[0] === "moveTo").map((c) => c[1] as number);
    return moves[1] - moves[0];
  };

  it("silence periods: 40 hatched every 8 px, 41 every 16 px, 81 filled only", () => {
    const wide = (n: number) => Array.from({ length: n }, (_, i) => ({ start: i * 1.2, end: i * 1.2 + 1 }));
    const forty = draw({ width: 4000, silencePeriods: wide(40) });
    const fortyOne = draw({ width: 4000, silencePeriods: wide(41) });
    const eightyOne = draw({ silencePeriods: periods(81) });
    expect([hatchStrokes(forty), hatchStep(forty)]).toEqual([40, 8]);
    expect([hatchStrokes(fortyOne), hatchStep(fortyOne)]).toEqual([41, 16]);
    expect(hatchStrokes(eightyOne)).toBe(0);
    expect(eightyOne.filter((c) => c[0] === "fillRect" && c[1] === "rgba(100,116,139,0.18)")).toHaveLength(81);
  });

  it("a single enabled channel among four is drawn alone in its colour, without composite columns", () => {
    const calls = draw({ layers: [layer(0, "#38bdf8", false), layer(1, "#4ade80", false), layer(2, "#facc15"), layer(3, "#fb7185", false)] });
    const fills = calls.filter((c) => c[0] === "fill");
    expect(fills).toEqual([["fill", "#facc15", 0.85]]);
    expect(calls.filter((c) => c[0] === "rect")).toHaveLength(100);
  });

  it("two shown layers become composite columns at opacity 0.9; the opacity is restored after", () => {
    const ctx = recordingContext();
    drawWaveformScene(ctx, scene({ layers: [layer(0, "#38bdf8"), layer(1, "#4ade80", true, 0.1)] }));
    const bars = ctx.calls.filter((c) => c[0] === "fillRect" && (c[1] === "#38bdf8" || c[1] === "#4ade80"));
    expect(bars).toHaveLength(100);
    expect(new Set(bars.map((c) => c[2]))).toEqual(new Set([0.9]));
    expect(ctx.globalAlpha).toBe(1);
  });

  it("the marker and chunk boundaries: only inside the window, boundaries strictly inside the recording", () => {
    const calls = draw({ start: 10, visible: 20, markerTime: 15, chunkBoundaryTimes: [0, 12, 29.9995, 40, 100, Number.NaN] });
    const strokes = calls.filter((c) => c[0] === "stroke").map((c) => c[1]);
    expect(strokes).toEqual(["rgba(167,139,250,0.85)", "rgba(251,191,36,0.35)", "rgba(251,191,36,0.35)"]);
    expect(calls.find((c) => c[0] === "fillRect" && c[1] === "#c4b5fd")).toEqual(["fillRect", "#c4b5fd", 1, 96, 41, 8, 3]);
  });
});
