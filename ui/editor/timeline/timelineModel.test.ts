import { describe, expect, it } from "vitest";
import { w } from "../document/testWords";
import {
  buildRulerBands,
  buildTimelineRows,
  classifyGapActivity,
  classifyRunsAndGaps,
  fillMissingWordTimes,
  fitPxPerSec,
  footerTime,
  gapDurationLabel,
  gapWidthPx,
  type LayoutItem,
  measureWordWidths,
  placeRunWords,
  timeAtPointer,
} from "./timelineModel";

/** Every word 40 px wide. */
const widthsOf = (count: number, first = 0, px = 40) => new Map(Array.from({ length: count }, (_, i) => [String(first + i), px]));
const rowWords = (words: ReturnType<typeof w>[]) => words.map((word, i) => ({ word, globalIndex: i, tokenIndexInRun: i }));
const kinds = (items: LayoutItem[]) => items.map((i) => (i.kind === "gap" ? `gap ${i.durationSec}` : `run ${i.firstGlobalIndex}:${i.words.map((x) => x.word).join(",")}`));

describe("runs and gaps", () => {
  it("two words 10 s apart give run, gap, run; the gap row is 260 px", () => {
    const words = [w("a", 0, 1), w("b", 11, 12)];
    const items = classifyRunsAndGaps(words);
    expect(kinds(items)).toEqual(["run 0:a", "gap 10", "run 1:b"]);
    const rows = buildTimelineRows(items, 1000, { widths: widthsOf(2) });
    expect(rows.map((r) => [r.placements[0].kind, r.widthPx])).toEqual([["word", 44], ["gap", 260], ["word", 44]]);
  });

  it("a 3.9 s pause stays inside the run with a pause band; the next word sits at most 40 px after the first one's text", () => {
    const words = [w("a", 0, 0.5), w("b", 4.4, 5)];
    expect(kinds(classifyRunsAndGaps(words))).toEqual(["run 0:a,b"]);
    const placed = placeRunWords({ startSec: 0, endSec: 5, words: rowWords(words) }, widthsOf(2));
    expect(placed.pxPerSec).toBe(26);
    expect(placed.placements.map((p) => p.leftPx)).toEqual([0, 80]);
    const [band, ...more] = buildRulerBands(0, 5, 500, words).pauses;
    expect(more).toEqual([]);
    expect([band.startSec, band.endSec, band.xStartPx]).toEqual([0.5, 4.4, 50]);
    expect(band.xEndPx).toBeCloseTo(440, 9);
  });

  it("words 0.01 s apart raise the scale to the 600 px/s cap, then are pushed 4 px apart", () => {
    const words = [w("a", 1, 1.005), w("b", 1.01, 1.02)];
    const widths = widthsOf(2);
    expect(fitPxPerSec(rowWords(words), widths)).toBe(600);
    const placed = placeRunWords({ startSec: 1, endSec: 1.02, words: rowWords(words) }, widths);
    expect(placed.placements.map((p) => p.leftPx)).toEqual([0, 44]);
  });

  const gaps: { sec: number; px: number }[] = [
    { sec: 30, px: 420 },
    { sec: 10, px: 260 },
    { sec: 2, px: 64 },
  ];
  it.each(gaps)("a $sec s gap is $px px wide", ({ sec, px }) => {
    expect(gapWidthPx(sec)).toBe(px);
  });

  it("a 1 s silence draws no gap; words without times stay out of the runs; none timed gives one run", () => {
    expect(kinds(classifyRunsAndGaps([w("a", 0, 1), w("b", 2, 3)]))).toEqual(["run 0:a,b"]);
    expect(kinds(classifyRunsAndGaps([w("a", 0, 1), w("x", Number.NaN, Number.NaN), w("b", 10, 11)]))).toEqual(["run 0:a", "gap 9", "run 2:b"]);
    expect(kinds(classifyRunsAndGaps([w("x", Number.NaN, 1), w("y", 2, 2)]))).toEqual(["run 0:x,y"]);
    expect(classifyRunsAndGaps([])).toEqual([]);
  });

  const activity: { what: string; speech: { start: number; end: number }[]; silence: { start: number; end: number }[]; kind: string }[] = [
    { what: "2 s of speech against 3 s of silence", speech: [{ start: 0, end: 2 }], silence: [{ start: 2, end: 5 }], kind: "silent" },
    { what: "equal overlaps", speech: [{ start: 0, end: 2 }], silence: [{ start: 3, end: 5 }], kind: "silent" },
    { what: "more speech", speech: [{ start: 0, end: 4 }], silence: [{ start: 4, end: 5 }], kind: "speech_detected" },
    { what: "speech only", speech: [{ start: 1, end: 2 }], silence: [], kind: "speech_detected" },
    { what: "silence only", speech: [], silence: [{ start: -1, end: 1 }], kind: "silent" },
    // touching at an edge is no overlap
    { what: "nothing overlapping", speech: [{ start: 5, end: 6 }], silence: [{ start: -3, end: 0 }], kind: "unknown" },
  ];
  it.each(activity)("gap activity: $what", ({ speech, silence, kind }) => {
    expect(classifyGapActivity({ start: 0, end: 5 }, speech, silence)).toBe(kind);
  });

  it("equal gaps share one gap index", () => {
    const gap = { kind: "gap" as const, start: 1, end: 6, durationSec: 5, vadKind: "unknown" as const };
    const rows = buildTimelineRows([gap, { kind: "run", words: [w("a", 6, 7)], firstGlobalIndex: 0 }, { ...gap }], 1000, { widths: widthsOf(1) });
    expect(rows.map((r) => (r.placements[0].kind === "gap" ? r.placements[0].gapIndex : "word"))).toEqual([0, "word", 0]);
  });
});

describe("slot times", () => {
  it("words without times take equal slots of the row; timed words keep theirs", () => {
    const out = fillMissingWordTimes([w("a", Number.NaN, Number.NaN), w("b", 2, 2.5), w("c", 4, Number.NaN)], 0, 6);
    expect(out.map((x) => [x.start, x.end])).toEqual([[0, 2], [2, 2.5], [4, 6]]);
  });

  it("without a row span: from 0 or an earlier start to the latest end, else 0.35 s a word", () => {
    expect(fillMissingWordTimes([w("a", 1, 2), w("b", Number.NaN, 5)], Number.NaN, Number.NaN).map((x) => [x.start, x.end])).toEqual([[1, 2], [2.5, 5]]);
    expect(fillMissingWordTimes([w("a", 3, 4), w("b", Number.NaN, 9)], 3, Number.NaN).map((x) => [x.start, x.end])).toEqual([[3, 4], [6, 9]]);
    expect(fillMissingWordTimes([w("a", Number.NaN, Number.NaN), w("b", Number.NaN, Number.NaN)], 0, Number.NaN).map((x) => [x.start, x.end])).toEqual([[0, 0.5], [0.5, 1]]);
  });
});

describe("rows", () => {
  it("a row breaks before the word that would take it past the available width", () => {
    // six 40 px words a second apart at 44 px/s: four take 3 × 44 + 40 + 4 = 176 px, a fifth 220
    const words = Array.from({ length: 6 }, (_, i) => w(`w${i}`, i, i + 0.5));
    const rows = buildTimelineRows([{ kind: "run", words, firstGlobalIndex: 10 }], 180, { widths: widthsOf(6, 10) });
    expect(rows.map((r) => r.placements.map((p) => (p.kind === "word" ? p.globalWordIndex : -1)))).toEqual([[10, 11, 12, 13], [14, 15]]);
    expect(rows.map((r) => [r.rowIndex, r.startSec, r.endSec, r.widthPx])).toEqual([[0, 0, 3.5, 176], [1, 4, 5.5, 88]]);
    expect(rows[0].widthPx).toBeLessThanOrEqual(180);
  });

  it("no rows below 48 px of width; the width is capped at 1800 px", () => {
    const items: LayoutItem[] = [{ kind: "run", words: [w("a", 0, 1)], firstGlobalIndex: 0 }];
    expect(buildTimelineRows(items, 47, { widths: widthsOf(1) })).toEqual([]);
    const long = Array.from({ length: 200 }, (_, i) => w(`w${i}`, i, i + 0.5));
    const rows = buildTimelineRows([{ kind: "run", words: long, firstGlobalIndex: 0 }], 5000, { widths: widthsOf(200) });
    expect(Math.max(...rows.map((r) => r.widthPx))).toBeLessThanOrEqual(1800);
  });
});

describe("measures and labels", () => {
  it("without a canvas widths fall back to 7.5 px a character, at least 8, keyed by global index", () => {
    expect([...measureWordWidths([w("abcd", 0, 1), w("", 1, 2)], 5)]).toEqual([["5", 30], ["6", 8]]);
  });

  it("ruler ticks inside the range only; times map into the width", () => {
    const bands = buildRulerBands(10, 20, 100, [w("a", 9, 9.5), w("b", 10, 11), w("c", 15, 16), w("d", 25, 26)]);
    expect(bands.ticks).toEqual([{ timeSec: 10, xPx: 0 }, { timeSec: 15, xPx: 50 }]);
    expect(buildRulerBands(5, 5, 100, [w("a", 5, 6)]).ticks).toEqual([{ timeSec: 5, xPx: 0 }]);
  });

  it("the time under the pointer is clamped to the element", () => {
    const box = { getBoundingClientRect: () => ({ left: 100, width: 200 }) as DOMRect };
    expect(timeAtPointer(150, box, 10, 20)).toBe(12.5);
    expect(timeAtPointer(50, box, 10, 20)).toBe(10);
    expect(timeAtPointer(400, box, 10, 20)).toBe(20);
  });

  const labels: { sec: number; gap: string; footer: string }[] = [
    { sec: 10, gap: "10.0s", footer: "10.0s" },
    { sec: 59.94, gap: "59.9s", footer: "59.9s" },
    { sec: 120.2, gap: "2m", footer: "2:00.2" },
    { sec: 125.4, gap: "2m 5s", footer: "2:05.4" },
  ];
  it.each(labels)("$sec s: gap $gap, footer $footer", ({ sec, gap, footer }) => {
    expect(gapDurationLabel(sec)).toBe(gap);
    expect(footerTime(sec)).toBe(footer);
  });
  it("an unknown footer time is a dash", () => {
    expect(footerTime(Number.NaN)).toBe("—");
  });
});
