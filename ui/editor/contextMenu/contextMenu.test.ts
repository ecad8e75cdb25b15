import { describe, expect, it } from "vitest";
import type { TranscriptTextSelection } from "../segments/textSelectionRegistry";
import { channelOptionLabel, inspectorPayload, menuHeader, menuPosition, rightClickDecision, selectedMenuWords, timeRangeMenuSelection } from "./contextMenuModel";
import { defaultInspectorPosition, draggedInspectorPosition, inspectorText } from "./inspectorPosition";

const words = [
  { word: "one", start: 0, end: 1 },
  { word: "two", start: 1, end: 2 },
  { start: 2 }, // a word without text or end
  { word: "four", start: 5, end: 6 },
];
const lexical = (a: number, b: number, start: number, end: number): TranscriptTextSelection => ({ globalStartIndex: a, globalEndIndex: b, timeRange: { start, end }, text: "x", source: "lexical" });

describe("opening the menu", () => {
  it.each([
    { what: "a selection with a span opens it", selection: lexical(0, 1, 0, 2), plain: false, out: { open: true, suppressBrowserMenu: true } },
    { what: "no selection keeps the browser's menu", selection: undefined, plain: false, out: { open: false, suppressBrowserMenu: false } },
    { what: "an empty span keeps the browser's menu", selection: lexical(0, 0, 3, 3), plain: false, out: { open: false, suppressBrowserMenu: false } },
    { what: "text selected in the plain transcript suppresses it", selection: undefined, plain: true, out: { open: false, suppressBrowserMenu: true } },
  ])("$what", ({ selection, plain, out }) => expect(rightClickDecision(selection, plain)).toEqual(out));

  it("a time-range request with end equal to start opens nothing", () => {
    expect(timeRangeMenuSelection({ start: 4, end: 4 }, lexical(0, 1, 0, 2), words)).toBeNull();
  });
  it("a time-range request takes the current text selection first", () => {
    const current = lexical(0, 1, 0, 2);
    expect(timeRangeMenuSelection({ start: 4, end: 9 }, current, words)).toBe(current);
  });
  it.each([
    { what: "covers the words it overlaps", range: { start: 1.5, end: 5.5 }, indices: [1, 3], picked: ["two", "", "four"] },
    { what: "a touching edge is no overlap", range: { start: 2, end: 5 }, indices: [0, -1], picked: [] },
    { what: "an end-less word counts from its start", range: { start: 1.9, end: 5 }, indices: [1, 2], picked: ["two", ""] },
    { what: "a range over silence takes no word", range: { start: 3, end: 4.5 }, indices: [0, -1], picked: [] },
  ])("a time-only selection $what", ({ range, indices, picked }) => {
    const s = timeRangeMenuSelection(range, undefined, words);
    expect(s).toMatchObject({ globalStartIndex: indices[0], globalEndIndex: indices[1], text: "", source: "time", timeRange: range });
    expect(selectedMenuWords(words, s!).map((w) => w.word)).toEqual(picked);
  });
});

describe("what the menu shows and hands over", () => {
  it("reduces the selected words and builds the inspector payload", () => {
    const s = lexical(3, 1, 1, 6);
    const picked = selectedMenuWords(words, s);
    expect(picked).toEqual([
      { word: "two", start: 1, end: 2 },
      { word: "", start: 2, end: 2 },
      { word: "four", start: 5, end: 6 },
    ]);
    expect(inspectorPayload("contextMenu", s, picked)).toEqual({ source: "contextMenu", timeRangeSec: { start: 1, end: 6 }, wordCount: 3, words: picked });
  });
  it.each([
    { selection: lexical(0, 1, 65.4, 130), header: "1:05 – 2:10 · text" },
    { selection: { ...lexical(0, 0, 5, 9), source: "time" as const }, header: "0:05 – 0:09" },
  ])("header $header", ({ selection, header }) => expect(menuHeader(selection)).toBe(header));
  it.each([
    { label: "Judge", out: "Retranscribe · Judge" },
    { label: "  ", out: "Retranscribe · Channel 3" },
  ])("channel item $out", ({ label, out }) => expect(channelOptionLabel({ index: 2, label })).toBe(out));
  it.each([
    { what: "at the pointer, 4 px below", x: 300, y: 200, out: { left: 300, top: 204 } },
    { what: "kept 268 px from the right edge", x: 990, y: 200, out: { left: 732, top: 204 } },
    { what: "kept 8 px inside top-left and bottom", x: -5, y: 900, out: { left: 8, top: 692 } },
  ])("placed $what", ({ x, y, out }) => expect(menuPosition(x, y, { width: 1000, height: 700 })).toEqual(out));
});

describe("the word JSON inspector's position", () => {
  const view = { width: 1000, height: 700 };
  const own = { width: 380, height: 240 };
  it.each([
    { what: "follows the drag", dx: 50, dy: -30, out: { left: 350, top: 270 } },
    { what: "stops 8 px from the right and bottom", dx: 900, dy: 900, out: { left: 1000 - 380 - 8, top: 700 - 240 - 8 } },
    { what: "stops 8 px from the left and top", dx: -900, dy: -900, out: { left: 8, top: 8 } },
  ])("$what", ({ dx, dy, out }) => expect(draggedInspectorPosition({ left: 300, top: 300 }, dx, dy, own, view)).toEqual(out));
  it("assumes 380 × 240 in a 1200 × 800 window when sizes are unknown", () => {
    expect(draggedInspectorPosition({ left: 0, top: 0 }, 5000, 5000, null, null)).toEqual({ left: 812, top: 552 });
  });
  it.each([
    { view: { width: 1000, height: 800 }, out: { left: 580, top: 280 } },
    { view: { width: 300, height: 100 }, out: { left: 16, top: 80 } },
    { view: null, out: { left: 24, top: 120 } },
  ])("starts at $out.left, $out.top by default", ({ view: v, out }) => expect(defaultInspectorPosition(v)).toEqual(out));
  it("shows JSON indented by two spaces, else the plain text form", () => {
    expect(inspectorText({ a: 1 })).toBe('{\n  "a": 1\n}');
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(inspectorText(cyclic)).toBe("[object Object]");
  });
});
