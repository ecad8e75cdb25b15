import { describe, expect, it } from "vitest";
import {
  drawLevelTrace,
  drawPreviewWaveform,
  formatPreviewTime,
  normalizePreviewRange,
  PREVIEW_WIDTH_PX,
  previewEndReached,
  previewPanelPosition,
  pushLevel,
  scrubTarget,
  waitForAudioReady,
} from "./selectionPreview";
import { timeDomainRms } from "./multiChannelRules";
import { previewMixPath } from "./useSelectionPreview";

describe("the preview's range", () => {
  it.each([
    { what: "a point still plays 0.05 s", range: { start: 12, end: 12 }, out: { start: 12, end: 12.05 } },
    { what: "an end-first range is ordered", range: { start: 20, end: 10 }, out: { start: 10, end: 20 } },
    { what: "never before 0", range: { start: -3, end: 2 }, out: { start: 0, end: 2 } },
    { what: "a non-finite start counts as 0", range: { start: Number.NaN, end: 4 }, out: { start: 0, end: 4 } },
    { what: "a non-finite end counts as the start", range: { start: 7, end: Number.POSITIVE_INFINITY }, out: { start: 7, end: 7.05 } },
  ])("$what", ({ range, out }) => {
    const r = normalizePreviewRange(range);
    expect(r.start).toBeCloseTo(out.start, 9);
    expect(r.end).toBeCloseTo(out.end, 9);
  });
});

describe("the preview's stop point", () => {
  it.each([
    { t: 13.97, stop: false },
    { t: 13.98, stop: true },
    { t: 14.5, stop: true },
  ])("at $t s of 10–14 s: $stop", ({ t, stop }) => expect(previewEndReached(t, { start: 10, end: 14 })).toBe(stop));
});

describe("the panel's position", () => {
  const view = { width: 1000, height: 700 };
  it.each([
    { what: "an anchor 10 px from the right edge keeps the panel 8 px inside", anchor: { left: 990, top: 100 }, out: { left: 1000 - PREVIEW_WIDTH_PX - 8, top: 106 } },
    { what: "left of the window it sits 8 px in", anchor: { left: -40, top: 0 }, out: { left: 8, top: 8 } },
    { what: "low anchors keep 248 px of room", anchor: { left: 100, top: 690 }, out: { left: 100, top: 452 } },
    { what: "without an anchor: bottom right", anchor: null, out: { right: 16, bottom: 16 } },
  ])("$what", ({ anchor, out }) => {
    const place = previewPanelPosition(anchor, view);
    expect(place).toEqual(out);
    if ("left" in place) expect(view.width - (place.left + PREVIEW_WIDTH_PX)).toBeGreaterThanOrEqual(8);
  });
});

describe("preview times and scrubbing", () => {
  it.each([
    [0, "0:00.00"],
    [65.25, "1:05.25"],
    [59.999, "1:00.00"],
    [-1, "0:00.00"],
  ])("%s s reads %s", (t, text) => expect(formatPreviewTime(t)).toBe(text));

  it("50 % of a 4 s preview shows 0:02.00 and puts the element at start + 2 s", () => {
    const target = scrubTarget(0.5, { start: 30, end: 34 });
    expect(formatPreviewTime(target.localTime)).toBe("0:02.00");
    expect(target.elementTime).toBe(32);
  });
  it("a pointer past the bar stays at its ends", () => {
    expect(scrubTarget(1.4, { start: 30, end: 34 })).toEqual({ elementTime: 34, localTime: 4 });
    expect(scrubTarget(-0.2, { start: 30, end: 34 })).toEqual({ elementTime: 30, localTime: 0 });
  });
});

/** Records strokes as [x1, y1, x2, y2] segments. */
function recorder() {
  const lines: { style: string; width: number; seg: number[] }[] = [];
  let at: number[] = [];
  const ctx = {
    fillStyle: "" as string,
    strokeStyle: "" as string,
    lineWidth: 0,
    clearRect: () => {},
    fillRect: () => {},
    beginPath: () => {},
    moveTo: (x: number, y: number) => (at = [x, y]),
    lineTo: (x: number, y: number) => {
      lines.push({ style: ctx.strokeStyle, width: ctx.lineWidth, seg: [...at, x, y] });
      at = [x, y];
    },
    stroke: () => {},
  };
  return { ctx, lines };
}

describe("the mini waveform", () => {
  const peaks = { bins: 11, duration: 10, min: Array(11).fill(-0.5), max: Array(11).fill(0.5) };
  it("draws the range's bins across the width and the playhead inside the range", () => {
    const { ctx, lines } = recorder();
    drawPreviewWaveform(ctx, 200, 50, peaks, 2, 4, 1);
    const bars = lines.filter((l) => l.style === "rgba(148, 163, 184, 0.55)");
    expect(bars.map((b) => b.seg[0])).toEqual([0, 100, 200]); // bins 2, 3 and 4
    // a symmetric bin spans both sides of the baseline at 52 %
    expect(bars[0].seg[1]).toBeCloseTo(26 + 0.5 * 0.38 * 50);
    expect(bars[0].seg[3]).toBeCloseTo(26 - 0.5 * 0.38 * 50);
    const head = lines.filter((l) => l.style === "rgba(52, 211, 153, 0.95)");
    expect(head).toHaveLength(1);
    expect(head[0].seg).toEqual([100, 0, 100, 50]);
  });
  it("draws only the background without usable peaks", () => {
    const { ctx, lines } = recorder();
    drawPreviewWaveform(ctx, 200, 50, { ...peaks, min: [0], max: [0] }, 2, 4, 0);
    drawPreviewWaveform(ctx, 200, 50, { ...peaks, duration: 0 }, 2, 4, 0);
    expect(lines).toEqual([]);
  });
});

describe("the level trace", () => {
  it("reads silence as 0 and a full-scale square wave as 1", () => {
    expect(timeDomainRms([128, 128, 128])).toBe(0);
    expect(timeDomainRms([0, 256, 0, 256])).toBe(1);
  });
  it("keeps the last 80 levels", () => {
    const history: number[] = [];
    for (let i = 0; i < 85; i += 1) pushLevel(history, i);
    expect(history).toHaveLength(80);
    expect(history[0]).toBe(5);
  });
  it("a flat history draws only the baseline and a flat line on it", () => {
    const { ctx, lines } = recorder();
    drawLevelTrace(ctx, 104, 40, [0, 0, 0]);
    expect(lines[0].seg).toEqual([0, 22, 104, 22]);
    expect(lines.slice(1).every((l) => l.seg[1] === 22 && l.seg[3] === 22)).toBe(true);
    expect(lines.at(-1)?.seg[2]).toBe(102);
  });
});

/** An element stand-in that counts its listeners. */
function element(readyState: number) {
  const listeners = new Map<string, Set<() => void>>();
  return {
    readyState,
    addEventListener: (t: string, f: () => void) => listeners.set(t, (listeners.get(t) ?? new Set()).add(f)),
    removeEventListener: (t: string, f: () => void) => listeners.get(t)?.delete(f),
    fire: (t: string) => [...(listeners.get(t) ?? [])].forEach((f) => f()),
    count: () => [...listeners.values()].reduce((n, s) => n + s.size, 0),
  };
}

describe("waitForAudioReady", () => {
  it("resolves at once with current data", async () => {
    const el = element(2);
    await expect(waitForAudioReady(el)).resolves.toBeUndefined();
    expect(el.count()).toBe(0);
  });
  it.each(["loadeddata", "canplay"])("resolves on %s and removes all listeners", async (event) => {
    const el = element(0);
    const ready = waitForAudioReady(el);
    el.fire(event);
    await expect(ready).resolves.toBeUndefined();
    expect(el.count()).toBe(0);
  });
  it("rejects with \"audio load failed\" on an error", async () => {
    const el = element(1);
    const ready = waitForAudioReady(el);
    el.fire("error");
    await expect(ready).rejects.toThrow("audio load failed");
    expect(el.count()).toBe(0);
  });
});

describe("the preview's mix path", () => {
  it.each([
    { what: "the mix first", mix: "/a/mix.wav", url: "/a/file.wav", out: "/a/mix.wav" },
    { what: "else the row's file, without file://", mix: "", url: "file:///a/file.wav", out: "/a/file.wav" },
    { what: "nothing without either", mix: null, url: "  ", out: null },
  ])("$what", ({ mix, url, out }) => expect(previewMixPath(mix, url)).toBe(out));
});
