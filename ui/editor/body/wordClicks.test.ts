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
    [{ ...word, gap: false }, 5, "text-block-anchor"], // to the word's start: the word under the playhead is the clicked one
    [{ start: 3, end: 3.2, text: "", gap: false }, 3, "text"], // no word text: the plain text origin
    [{ start: 3, end: 13, text: "[gap 10.0s]", gap: true }, 2.8, "text-block-anchor"], // a gap: 0.2 s before it, so playback starts just ahead
    [{ start: 0.1, end: 5, text: "[gap 4.9s]", gap: true }, 0, "text-block-anchor"], // never below 0
  ])("a plain click on %o seeks to %s (%s) and anchors there", ({ gap, ...w }, time, origin) =>
    expect(wordClickOutcome({ shiftKey: false, word: w, gap, selection: { start: 0, end: 9 }, anchor: null })).toEqual({ kind: "seek", time, origin, anchor: { start: w.start, end: w.end } }));
});
