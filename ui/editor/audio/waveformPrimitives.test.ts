import { describe, expect, it } from "vitest";
import { bucketPeaks, downsamplePeaks } from "./waveformPrimitives";

const arr = (f: Float32Array) => Array.from(f, (v) => +v.toFixed(3));

describe("bucketPeaks and downsamplePeaks", () => {
  const min = [-0.1, -0.5, -0.2, -0.3, -0.4];
  const max = [0.1, 0.2, 0.6, 0.3, 0.4];
  const cases: { why: string; got: () => { min: Float32Array; max: Float32Array }; min: number[]; max: number[] }[] = [
    { why: "five bins into two buckets: [0,2) and [2,5)", got: () => bucketPeaks(min, max, 0, 5, 2), min: [-0.5, -0.4], max: [0.2, 0.6] },
    { why: "more buckets than bins leave empty ones at 0", got: () => bucketPeaks(min, max, 0, 2, 4), min: [0, -0.1, 0, -0.5], max: [0, 0.1, 0, 0.2] },
    { why: "an empty range gives zero buckets", got: () => bucketPeaks(min, max, 3, 3, 2), min: [0, 0], max: [0, 0] },
    { why: "bins past the arrays read as 0", got: () => bucketPeaks([-1], [1], 0, 2, 2), min: [-1, 0], max: [1, 0] },
    { why: "peaks that fit are kept", got: () => downsamplePeaks(min, max, 5), min, max },
    { why: "more than fit are bucketed", got: () => downsamplePeaks(min, max, 2), min: [-0.5, -0.4], max: [0.2, 0.6] },
  ];
  it.each(cases)("$why", ({ got, min: wantMin, max: wantMax }) => {
    const out = got();
    expect([arr(out.min), arr(out.max)]).toEqual([wantMin, wantMax]);
  });
});
