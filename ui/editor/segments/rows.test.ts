import { describe, expect, it } from "vitest";
import { w } from "../document/testWords";
import { type DecorationContext, DECORATION_STYLES, type DecorationFlags, decorationKind, effectiveSelection, mergeFlags, NO_FLAGS, styleTextToObject, timeSpacingMarginPx, wordFlags } from "./decoration";
import { promptPlacement, SpacePairs } from "./DoubleSpacePrompt";
import { nextHydratedRows, pinnedRows } from "./hydrationWindow";
import { dotPosition, type DotAnchor } from "./playheadDotModel";
import { blockIndexAtTime, scrollTimeAnchors, timeAtScrollOffset, timeOffsetInMeasuredBlock } from "./positions";
import {
  allChannelButton,
  blockChannels,
  channelDotIndex,
  highlightIndexForRow,
  liveTimeForRow,
  renameDecision,
  renameRequestForBlock,
  uniqueSuggestions,
} from "./rowModel";

const flags = (set: Partial<DecorationFlags>): DecorationFlags => ({ ...NO_FLAGS, ...set });

describe("word decoration precedence", () => {
  const plain = { hasTextSelection: false, seekFlashOn: false };
  const cases: { what: string; f: Partial<DecorationFlags>; seg?: Partial<typeof plain>; kind: string }[] = [
    // a text selection in the segment paints every word plainly, so the selection colour shows
    { what: "text selection over pinned", f: { pinned: true, active: true }, seg: { hasTextSelection: true }, kind: "textSelection" },
    { what: "pinned over active", f: { pinned: true, active: true }, seg: { seekFlashOn: true }, kind: "pinned" },
    { what: "active with seek flash", f: { active: true, heard: true }, seg: { seekFlashOn: true }, kind: "activeFlash" },
    { what: "active over jump origin", f: { active: true, jumpOrigin: true }, kind: "active" },
    { what: "jump origin over heard", f: { jumpOrigin: true, heard: true }, kind: "jumpOrigin" },
    { what: "heard over selected", f: { heard: true, selected: true }, kind: "heard" },
    { what: "selected over QA issue", f: { selected: true, qaIssue: true }, kind: "selected" },
    { what: "QA issue alone", f: { qaIssue: true }, kind: "qaIssue" },
    { what: "nothing", f: {}, kind: "default" },
    // the flash only changes an active word
    { what: "flash on a plain word", f: {}, seg: { seekFlashOn: true }, kind: "default" },
  ];
  it.each(cases)("$what", ({ f, seg, kind }) => {
    expect(decorationKind(flags(f), { ...plain, ...seg })).toBe(kind);
  });

  it("an element covering several words takes any word's flag", () => {
    expect(decorationKind(mergeFlags([flags({ qaIssue: true }), flags({ heard: true })]), plain)).toBe("heard");
    expect(decorationKind(mergeFlags([flags({ qaIssue: true }), NO_FLAGS]), plain)).toBe("qaIssue");
  });

  it("style texts become style objects with camel-case names and custom properties kept", () => {
    expect(styleTextToObject(`${DECORATION_STYLES.selected}; --tavik-token-i: 3`)).toEqual({
      backgroundColor: "rgba(14,165,233,0.2)",
      color: "rgb(224,242,254)",
      "--tavik-token-i": "3",
    });
  });
});

describe("word flags", () => {
  const words = [w("a", 0, 1, { confirmed: true }), w("b", 1, 2, { confirmed: true }), w("c", 2, 3)];
  const base: DecorationContext = {
    words,
    firstGlobalWordIndex: 10,
    activeIndex: undefined,
    pinnedIndex: undefined,
    jumpOriginTime: null,
    listenTrailEnabled: true,
    listenProofExclusions: [{ start: 1.5, end: 1.6 }],
    selection: null,
    qaIssueWordIndices: new Set([12]),
  };
  const marked = (ctx: Partial<DecorationContext>, key: keyof DecorationFlags) =>
    words.map((_, i) => wordFlags({ ...base, ...ctx }, i)[key]);

  it("a selection from −2 to 0 is empty once clamped and marks no word", () => {
    expect(effectiveSelection({ start: -2, end: 0 })).toBeUndefined();
    expect(marked({ selection: { start: -2, end: 0 } }, "selected")).toEqual([false, false, false]);
    expect(marked({ selection: { start: -2, end: 0.5 } }, "selected")).toEqual([true, false, false]);
  });

  it("heard needs the trail, a confirmation and no exclusion; QA issues go by global index; jump origin by [start, end)", () => {
    expect(marked({}, "heard")).toEqual([true, false, false]);
    expect(marked({ listenTrailEnabled: false }, "heard")).toEqual([false, false, false]);
    expect(marked({}, "qaIssue")).toEqual([false, false, true]);
    expect(marked({ jumpOriginTime: 1 }, "jumpOrigin")).toEqual([false, true, false]);
  });
});

describe("time spacing", () => {
  const cases: { what: string; gap: number; px: number }[] = [
    { what: "under 0.45 s", gap: 0.44, px: 0 },
    // the band starts at 0.45 s with no width
    { what: "at 0.45 s", gap: 0.45, px: 0 },
    { what: "1 s", gap: 1, px: 4.2 },
    // the last gap before the timeline takes over: well under the 56 px cap
    { what: "3.99 s", gap: 3.99, px: 27.3 },
    // 4 s and more is a timeline gap, not a margin
    { what: "4 s", gap: 4, px: 0 },
    { what: "overlap", gap: -0.2, px: 0 },
  ];
  it.each(cases)("$what", ({ gap, px }) => {
    expect(timeSpacingMarginPx(w("a", 0, 1), w("b", 1 + gap, 2 + gap))).toBe(px);
  });

  it("no margin without finite times or for the first word", () => {
    expect(timeSpacingMarginPx(w("a", 0, Number.NaN), w("b", 2, 3))).toBe(0);
    expect(timeSpacingMarginPx(undefined, w("b", 2, 3))).toBe(0);
  });
});

describe("position functions", () => {
  const blocks = [
    { rowStart: 0, rowEnd: 5 },
    { rowStart: 10, rowEnd: 15 },
    { rowStart: 15, rowEnd: 20 },
  ];
  const atTime: { t: number; index: number }[] = [
    { t: 2, index: 0 },
    { t: 5.0005, index: 0 }, // within the 1 ms tolerance of the row end
    { t: 7, index: 0 }, // between rows: the last row started
    { t: 15, index: 1 }, // on a shared edge the first row wins
    { t: 99, index: 2 },
    { t: -5, index: 0 },
    { t: Number.NaN, index: 0 },
  ];
  it.each(atTime)("blockIndexAtTime($t)", ({ t, index }) => {
    expect(blockIndexAtTime(blocks, t)).toBe(index);
  });

  const words = [w("a", 10, 11), w("b", 12, 13)];
  const box = { height: 100, text: { top: 20, height: 60 } };
  const offsets: { what: string; m: Parameters<typeof timeOffsetInMeasuredBlock>[0]; t: number; y: number }[] = [
    { what: "pinned word centre", m: { ...box, pinnedCenter: 44, activeCenter: 70 }, t: 10, y: 44 },
    { what: "active centre clamped into the block", m: { ...box, activeCenter: 130 }, t: 10, y: 100 },
    { what: "inside the first word", m: box, t: 10.5, y: 20 + 60 * 0.25 },
    { what: "between the words", m: box, t: 11.5, y: 20 + 30 },
    { what: "inside the second word", m: box, t: 12.5, y: 20 + 60 * 0.75 },
    { what: "before the first word", m: box, t: 9, y: 20 },
    { what: "after the last word: proportional to the row", m: box, t: 14, y: 80 },
    { what: "a text area under 12 px counts as 12", m: { height: 100, text: { top: 0, height: 4 } }, t: 10.5, y: 3 },
    { what: "inside a timeline gap", m: { ...box, gaps: [{ start: 11, end: 12, top: 40, height: 20 }] }, t: 11.25, y: 45 },
  ];
  it.each(offsets)("timeOffsetInBlock: $what", ({ m, t, y }) => {
    expect(timeOffsetInMeasuredBlock(m, words, t, 10, 14)).toBeCloseTo(y, 6);
  });

  it("timeOffsetInBlock without words: proportional to the row, else half the block", () => {
    expect(timeOffsetInMeasuredBlock({ height: 100 }, [], 12, 10, 14)).toBe(50);
    expect(timeOffsetInMeasuredBlock({ height: 80 }, [], 12, 10, 10)).toBe(40);
  });

  const anchors = scrollTimeAnchors(blocks, [
    { index: 0, top: 0, height: 100 },
    { index: 1, top: 100, height: 0 },
    { index: 2, top: 100, height: 50 },
  ]);
  const scroll: { y: number; maxY: number; t: number }[] = [
    { y: -10, maxY: 500, t: 0 },
    { y: 50, maxY: 500, t: 2.5 },
    // rows 1 and 2 start at the same height: the upper anchor's time
    { y: 100, maxY: 500, t: 5 },
    { y: 125, maxY: 500, t: 17.5 },
    { y: 400, maxY: 500, t: 20 },
    { y: 400, maxY: 25, t: 1.25 }, // clamped to the scroll range
  ];
  it.each(scroll)("timeAtScrollOffset($y, max $maxY)", ({ y, maxY, t }) => {
    expect(timeAtScrollOffset(y, anchors, maxY)).toBeCloseTo(t, 6);
  });
});

describe("live painting window", () => {
  const live: { index: number; playhead: number | null; out: number }[] = [
    { index: 4, playhead: 5, out: 12.5 },
    { index: 5, playhead: 5, out: 12.5 },
    { index: 6, playhead: 5, out: 12.5 },
    { index: 7, playhead: 5, out: -1 },
    { index: 0, playhead: null, out: -1 },
  ];
  it.each(live)("liveTimeForRow row $index, playhead $playhead", ({ index, playhead, out }) => {
    expect(liveTimeForRow(index, playhead, 12.5)).toBe(out);
  });

  const highlight: { what: string; index: number; playhead: number | null; pinned: number | null; out: number | undefined }[] = [
    { what: "the pinned word's row, far from the playhead", index: 20, playhead: 5, pinned: 20, out: 42 },
    { what: "a neighbour of the playhead row", index: 6, playhead: 5, pinned: null, out: 42 },
    { what: "a row far from both", index: 9, playhead: 5, pinned: 20, out: undefined },
    { what: "no playhead row, not pinned", index: 0, playhead: null, pinned: null, out: undefined },
  ];
  it.each(highlight)("highlightIndexForRow: $what", ({ index, playhead, pinned, out }) => {
    expect(highlightIndexForRow(index, playhead, 42, pinned === null ? null : { blockIndex: pinned })).toBe(out);
  });
});

describe("playhead dot", () => {
  // two words one second apart: 0–1 s at x 0..100 and 2–3 s at x 200..300
  const anchors: DotAnchor[] = [
    { kind: "word", start: 0, end: 1, left: 0, width: 100, bottom: 20 },
    { kind: "word", start: 2, end: 3, left: 200, width: 100, bottom: 40 },
  ];
  const cases: { t: number; x: number | undefined; y?: number }[] = [
    { t: -0.5, x: undefined }, // before the first word: the active-word fallback
    { t: 0, x: 20, y: 23 },
    { t: 0.5, x: 50, y: 23 },
    { t: 1, x: 80, y: 23 }, // the silence starts at 80 % of the first word
    { t: 1.25, x: 80 + 140 * 0.15625, y: 20 + 20 * 0.15625 + 3 },
    { t: 1.5, x: 150, y: 33 },
    { t: 1.75, x: 80 + 140 * 0.84375 },
    { t: 2, x: 220, y: 43 }, // and ends at 20 % of the next
    { t: 5, x: 280, y: 43 }, // after the last anchor: its end point
  ];
  it.each(cases)("t = $t", ({ t, x, y }) => {
    const at = dotPosition(anchors, t);
    if (x === undefined) return expect(at).toBeUndefined();
    expect(at!.x).toBeCloseTo(x, 6);
    if (y !== undefined) expect(at!.y).toBeCloseTo(y, 6);
  });

  it("a gap or ruler anchor moves proportionally and ends at its right edge", () => {
    const gap: DotAnchor = { kind: "span", start: 0, end: 10, left: 100, width: 200, bottom: 0 };
    expect(dotPosition([gap], 2.5)!.x).toBe(150);
    expect(dotPosition([gap], 12)!.x).toBe(300);
    expect(dotPosition([anchors[0]], 0.9, { fixedWordFraction: 0.35 })!.x).toBeCloseTo(41, 6);
  });
});

describe("hydration window", () => {
  const empty = new Set<number>();
  it("pins the playhead row with its neighbours, the active, editing and requested rows", () => {
    const pinned = pinnedRows({ rowCount: 10, playheadBlockIndex: 0, activeBlockIndex: 7, editingBlockIndex: null, requested: new Set([9, 40]) });
    expect([...pinned].sort((a, b) => a - b)).toEqual([0, 1, 7, 9]);
  });

  const cases: { what: string; previous: number[]; keep: number[]; scrolling: boolean; out: number[] }[] = [
    { what: "near rows hydrate", previous: [], keep: [3, 4], scrolling: false, out: [0, 3] },
    { what: "an earlier row within the keep margin stays", previous: [4], keep: [3, 4], scrolling: false, out: [0, 3, 4] },
    { what: "an earlier row beyond the keep margin goes", previous: [8], keep: [3, 4], scrolling: false, out: [0, 3] },
    { what: "nothing dehydrates while scrolling", previous: [8, 3], keep: [3], scrolling: true, out: [0, 3, 8] },
    { what: "a row coming near while scrolling waits for the scroll to settle", previous: [8], keep: [3], scrolling: true, out: [0, 8] },
  ];
  it.each(cases)("$what", ({ previous, keep, scrolling, out }) => {
    const next = nextHydratedRows({ rowCount: 10, pinned: new Set([0]), near: new Set([3]), keep: new Set(keep), previous: new Set(previous), scrolling });
    expect([...next].sort((a, b) => a - b)).toEqual(out);
    expect(nextHydratedRows({ rowCount: 10, pinned: empty, near: empty, keep: empty, previous: empty, scrolling }).size).toBe(0);
  });
});

describe("speaker rename rules", () => {
  it("the same name in another case just closes; blank does nothing; All ch renames even the same name", () => {
    expect(renameDecision("  judge ", "segment", "Judge")).toEqual({ kind: "close" });
    expect(renameDecision("   ", "segment", "Judge")).toEqual({ kind: "none" });
    expect(renameDecision(" Her Honour ", "segment", "Judge")).toEqual({ kind: "rename", newLabel: "Her Honour", scope: "segment" });
    expect(renameDecision("judge", "allChannel", "Judge")).toEqual({ kind: "rename", newLabel: "judge", scope: "allChannel" });
  });

  it("channels 1, 1 and 2: the chip shows Ch 2, All ch is disabled and the request has no channel", () => {
    const visibleWords = [w("a", 0, 1, { channel: 1 }), w("b", 1, 2, { channel: 1 }), w("c", 2, 3, { channel: 2 })];
    const channels = blockChannels(visibleWords);
    expect(channels).toEqual({ uniform: undefined, majority: 1 });
    expect(channelDotIndex(channels, { liveTime: -1, rowStart: 0, rowEnd: 3 }) + 1).toBe(2);
    expect(allChannelButton(channels.uniform)).toEqual({ text: "All ch", enabled: false });
    const all = [w("x", -1, 0), ...visibleWords];
    const request = renameRequestForBlock(all, { speaker: "SPEAKER_01", visibleWords }, { newLabel: "Witness", scope: "segment" });
    expect(request).toEqual({ newLabel: "Witness", scope: "segment", originalLabel: "SPEAKER_01", globalWordIndices: [1, 2, 3] });
    expect(request).not.toHaveProperty("channelIndex");
  });

  it("a uniform channel enables All ch with its number; words not in the list send nothing", () => {
    const visibleWords = [w("a", 0, 1, { channel: 2 }), w("b", 1, 2, { channel: 2 })];
    expect(allChannelButton(blockChannels(visibleWords).uniform)).toEqual({ text: "All ch 3", enabled: true });
    expect(renameRequestForBlock(visibleWords, { speaker: "A", visibleWords }, { newLabel: "B", scope: "allChannel" })?.channelIndex).toBe(2);
    expect(renameRequestForBlock([w("a", 0, 1)], { speaker: "A", visibleWords }, { newLabel: "B", scope: "segment" })).toBeUndefined();
  });

  it("the chip falls back to the playhead's channel only while the playhead is in the row", () => {
    const none = blockChannels([w("a", 0, 1)]);
    expect(channelDotIndex(none, { playheadChannelHint: 3, liveTime: 0.5, rowStart: 0, rowEnd: 1 })).toBe(3);
    expect(channelDotIndex(none, { playheadChannelHint: 3, liveTime: 4, rowStart: 0, rowEnd: 1 })).toBe(-1);
    expect(uniqueSuggestions(["Judge", "judge", " Witness ", ""])).toEqual(["Judge", "Witness"]);
  });
});

describe("double-space prompt placement", () => {
  const viewport = { width: 1200, height: 800 };
  const cases: { what: string; anchor: { left: number; bottom: number } | null; at: { top: number; left: number } }[] = [
    { what: "below the caret", anchor: { left: 300, bottom: 200 }, at: { top: 208, left: 300 } },
    // kept 120 px above the bottom and 280 px from the right edge
    { what: "near the bottom right", anchor: { left: 1100, bottom: 790 }, at: { top: 680, left: 920 } },
    { what: "at the left edge", anchor: { left: -20, bottom: 100 }, at: { top: 108, left: 8 } },
    // no caret box: 80 px left of the centre, 160 px above the bottom
    { what: "without a caret box", anchor: null, at: { top: 648, left: 520 } },
  ];
  it.each(cases)("$what", ({ anchor, at }) => {
    expect(promptPlacement(anchor, viewport)).toEqual(at);
  });
});

describe("quick Space pairs", () => {
  // each step: a Space at that time (ms), or "key" for another key in between; the result is the
  // list of Spaces that completed a quick pair
  const cases: { what: string; steps: (number | "key")[]; quick: number[] }[] = [
    { what: "300 ms apart", steps: [1000, 1300], quick: [1300] },
    { what: "500 ms apart", steps: [1000, 1500], quick: [] },
    { what: "a pair's second Space starts no new pair", steps: [1000, 1300, 1500], quick: [1300] },
    { what: "another key in between", steps: [1000, "key", 1300], quick: [] },
    // a fresh page's clock starts at 0: its first Spaces are no pair with an earlier one
    { what: "the first Space soon after the page's start", steps: [120], quick: [] },
    { what: "the first Space after another key, early on", steps: [50, "key", 200, 600, 900], quick: [900] },
  ];
  it.each(cases)("$what", ({ steps, quick }) => {
    const pairs = new SpacePairs();
    const got: number[] = [];
    for (const step of steps) {
      if (step === "key") pairs.reset();
      else if (pairs.press(step)) got.push(step);
    }
    expect(got).toEqual(quick);
  });
});
