import { describe, expect, it } from "vitest";
import { advanceTour, startTour, type TourInputs, type TourState } from "./editTourModel";
import { type BoxLike, isEditWordKey, isTypeToEditKey, nearestWithin, passedDragThreshold, speakerDragDirection } from "./gestureRules";

describe("edit tour transitions", () => {
  const idle: TourInputs = { wordPinned: false, editing: false, blockText: "alpha beta", tokenCount: 2, renamePending: false };
  const at = (step: number, baselineText = "alpha beta", baselineTokens = 2): TourState => ({ step, baselineText, baselineTokens });
  const cases: { what: string; from: TourState; input: Partial<TourInputs>; to: TourState | "completed" }[] = [
    { what: "nothing pinned: step 1 stays", from: at(1, "", 9), input: {}, to: at(1, "", 9) },
    { what: "a pinned word: step 2 with the block's tokens", from: at(1, "", 9), input: { wordPinned: true }, to: at(2, "", 2) },
    { what: "pinned but not editing: step 2 stays", from: at(2, "", 2), input: { wordPinned: true }, to: at(2, "", 2) },
    { what: "edit mode: step 3 takes the block text as baseline", from: at(2, "", 5), input: { editing: true, blockText: "alpha betax", tokenCount: 2 }, to: at(3, "alpha betax", 2) },
    { what: "a changed text of equal count: step 4", from: at(3), input: { editing: true, blockText: "alpha bets", tokenCount: 2 }, to: at(4, "alpha bets", 2) },
    { what: "a changed text with another count does not count as a word edit", from: at(3), input: { editing: true, blockText: "alpha beta gamma", tokenCount: 3 }, to: at(3) },
    { what: "an equal text while editing: step 3 stays", from: at(3), input: { editing: true }, to: at(3) },
    { what: "a changed text outside edit mode: step 3 stays", from: at(3), input: { blockText: "alpha bets" }, to: at(3) },
    { what: "fewer tokens: step 5 with the new count", from: at(4), input: { editing: true, blockText: "alpha", tokenCount: 1 }, to: at(5, "alpha beta", 1) },
    { what: "more tokens at step 4 do not remove a word", from: at(4), input: { editing: true, blockText: "alpha beta x", tokenCount: 3 }, to: at(4) },
    { what: "more tokens: step 6 with the new count", from: at(5, "alpha beta", 1), input: { editing: true, blockText: "alpha x", tokenCount: 2 }, to: at(6, "alpha beta", 2) },
    { what: "more tokens outside edit mode: step 5 stays", from: at(5, "alpha beta", 1), input: { tokenCount: 2 }, to: at(5, "alpha beta", 1) },
    { what: "a pending rename completes the tour", from: at(6), input: { renamePending: true }, to: "completed" },
    { what: "a newest SEGMENT_SPLIT entry completes the tour", from: at(6), input: { newestEditType: "SEGMENT_SPLIT" }, to: "completed" },
    { what: "another newest entry: step 6 stays", from: at(6), input: { editing: true, newestEditType: "TEXT_CORRECTION" }, to: at(6) },
    { what: "a split before step 6 skips nothing", from: at(4), input: { newestEditType: "SEGMENT_SPLIT", renamePending: true }, to: at(4) },
  ];
  it.each(cases)("$what", ({ from, input, to }) => {
    expect(advanceTour(from, { ...idle, ...input })).toEqual(to);
  });

  it("starts at step 1 with the whole transcript's token count and no baseline text", () => {
    expect(startTour("alpha  beta\tgamma ")).toEqual({ step: 1, baselineText: "", baselineTokens: 3 });
  });
});

describe("Ctrl-hover reach", () => {
  // three words on a line, 40 px wide with 10 px gaps, 20 px high
  const words: { name: string; box: BoxLike }[] = [
    { name: "one", box: { left: 0, top: 0, right: 40, bottom: 20 } },
    { name: "two", box: { left: 50, top: 0, right: 90, bottom: 20 } },
    { name: "three", box: { left: 100, top: 0, right: 140, bottom: 20 } },
  ];
  const cases = [
    { what: "inside a word", point: { x: 60, y: 10 }, nearest: "two" },
    { what: "in a gap, nearer the right word", point: { x: 46, y: 10 }, nearest: "two" },
    { what: "exactly between two words: the first", point: { x: 45, y: 10 }, nearest: "one" },
    { what: "32 px below a word is still within reach", point: { x: 120, y: 52 }, nearest: "three" },
    { what: "33 px below is out of reach", point: { x: 120, y: 53 }, nearest: undefined },
    { what: "diagonally past the corner counts the straight distance", point: { x: 160, y: 40 }, nearest: "three" },
    { what: "far to the right", point: { x: 200, y: 10 }, nearest: undefined },
  ];
  it.each(cases)("$what", ({ point, nearest }) => {
    expect(nearestWithin(point, words, (w) => w.box)?.name).toBe(nearest);
  });
});

describe("drag thresholds", () => {
  const press = { x: 100, y: 100 };
  it.each([
    { what: "a 3 px wiggle is a click", point: { x: 103, y: 100 }, drag: false },
    { what: "3 px on both axes is still a click", point: { x: 102, y: 102 }, drag: false },
    { what: "4 px starts a drag", point: { x: 100, y: 96 }, drag: true },
    { what: "5 px is a drag", point: { x: 105, y: 100 }, drag: true },
  ])("text drag: $what", ({ point, drag }) => {
    expect(passedDragThreshold(press, point)).toBe(drag);
  });

  it.each([
    { what: "12 px down moves down", point: { x: 100, y: 112 }, ctrl: false, direction: "down" },
    { what: "12 px up moves up", point: { x: 100, y: 88 }, ctrl: false, direction: "up" },
    { what: "10 px down does nothing", point: { x: 100, y: 110 }, ctrl: false, direction: undefined },
    { what: "with Ctrl 6 px down moves", point: { x: 100, y: 106 }, ctrl: true, direction: "down" },
    { what: "with Ctrl 5 px does nothing", point: { x: 100, y: 105 }, ctrl: true, direction: undefined },
    { what: "a diagonal as wide as it is tall does nothing", point: { x: 115, y: 115 }, ctrl: false, direction: undefined },
    { what: "mostly sideways does nothing", point: { x: 130, y: 120 }, ctrl: false, direction: undefined },
  ])("speaker drag: $what", ({ point, ctrl, direction }) => {
    expect(speakerDragDirection(press, point, ctrl)).toBe(direction);
  });
});

describe("letters that start editing a clicked word", () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
  it.each([
    [key("x"), true], // any other letter types into the word
    [key("X", { shiftKey: true }), true], // capitals too
    [key("l"), false], // J, K and L stay the transport's
    [key("K", { shiftKey: true }), false],
    [key("x", { ctrlKey: true }), false], // a shortcut, not a letter
    [key("ArrowLeft"), false], // arrows, Home and End seek
    [key("Home"), false],
    [key("1"), false],
  ])("%o starts editing: %s", (e, edits) => expect(isTypeToEditKey(e)).toBe(edits));
  it.each([
    [key("Enter"), true], // edits the lit word without typing
    [key("F2"), true],
    [key("Enter", { shiftKey: true }), false],
    [key("Enter", { ctrlKey: true }), false],
    [key("x"), false], // a letter types, as above
  ])("%o edits the lit word: %s", (e, edits) => expect(isEditWordKey(e)).toBe(edits));
});
