import { describe, expect, it } from "vitest";
import { wordClickOutcome } from "./wordClicks";

const word = { start: 5, end: 5.4, text: "objection" };

describe("word clicks", () => {
  it.each([
    // Shift grows the current selection over the word; the anchor stays
    [{ selection: { start: 1, end: 2 }, anchor: { start: 1, end: 1.3 } }, { start: 1, end: 5.4 }, { start: 1, end: 1.3 }],
    // without a selection it grows from the last anchor, in either direction
    [{ selection: null, anchor: { start: 8, end: 8.5 } }, { start: 5, end: 8.5 }, { start: 8, end: 8.5 }],
    // the first Shift-click selects the word alone and becomes the anchor
    [{ selection: null, anchor: null }, { start: 5, end: 5.4 }, { start: 5, end: 5.4 }],
  ])("Shift with %o selects %o", (state, selection, anchor) =>
    expect(wordClickOutcome({ shiftKey: true, word, ...state })).toEqual({ kind: "extend", selection, anchor }));

  it.each([
    [word, 4.8, "text-block-anchor"], // 0.2 s before the word
    [{ start: 0.1, end: 0.3, text: "Yes" }, 0, "text-block-anchor"], // never below 0
    [{ start: 3, end: 3.2, text: "" }, 2.8, "text"], // no word text: the plain text origin
  ])("a plain click on %o seeks to %s (%s) and anchors there", (w, time, origin) =>
    expect(wordClickOutcome({ shiftKey: false, word: w, selection: { start: 0, end: 9 }, anchor: null })).toEqual({ kind: "seek", time, origin, anchor: { start: w.start, end: w.end } }));
});
