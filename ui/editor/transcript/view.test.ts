import { describe, expect, it } from "vitest";
import { buildEditorBlocks, buildSpeakerParagraphs } from "../document/paragraphs";
import { run, w } from "../document/testWords";
import type { EditorWord } from "../document/words";
import { blockSelectionToWords, timeSelectionToWords } from "../segments/textSelectionRegistry";
import { EMPTY_LISTEN_TRAIL, type ListenTrailInput, listenTrailStep } from "./listenTrail";
import { viewReviewDecorations } from "./reviewDecorations";
import { scrollTimeAnchors } from "../segments/positions";
import { mountedRows } from "./mountedRows";
import { markerPixel, RULER_TICK_SPACING_PX, rulerTicks } from "./ruler";
import { rowsAround } from "./virtualRows";
import { inComfortBand, topReserve } from "./scrollFollow";
import { pickerBlockAtTime, pickerBlockChannel, pickerModel, pickerName } from "./speakerPicker";
import { caretSplitEdit, mergeWithNextEdit, moveEdit, previousSpeakerForBlock, splitAtTimeEdit } from "./viewCommits";
import { viewKeyAction, type ViewKeyEvent } from "./viewKeys";
import { rangeMoved, rowsInBand, visibleTimeRange } from "./waveformLink";

const view = (words: EditorWord[]) => {
  const paragraphs = buildSpeakerParagraphs(words);
  return { words, paragraphs, blocks: buildEditorBlocks(paragraphs) };
};

describe("the toolbar's split and merge", () => {
  const { words, blocks } = view([...run("A", 3), ...run("B", 3, 3)]);
  it("commit one paragraph-structure entry for the row's block, or nothing", () => {
    const split = splitAtTimeEdit(words, blocks, 0, 1.5)!;
    expect(split.edit).toEqual({ editType: "SEGMENT_MERGE", description: "Updated paragraph structure", meta: { anchorSec: 1.5, blockIndex: 0 } });
    const after = view(split.words);
    expect(after.blocks.map((b) => b.visibleWords.length)).toEqual([2, 1, 3]);
    expect(mergeWithNextEdit(after.words, after.blocks, 0)?.words.map((x) => x.speaker)).toEqual(words.map((x) => x.speaker));
    // the playhead in the other speaker's block: the row's own block has nothing to split there
    expect(splitAtTimeEdit(words, blocks, 0, 4)).toBeUndefined();
    expect(mergeWithNextEdit(words, blocks, 0)).toBeUndefined();
  });
});

describe("the view's commits", () => {
  const { words, paragraphs, blocks } = view([...run("A", 3), ...run("B", 3, 3), ...run("C", 2, 6)]);
  it.each([
    [0, 0, "down", "Moved 1 word to B"],
    [1, 1, "down", "Moved 2 words to C"],
    [1, 0, "up", "Moved 1 word to A"],
  ] as const)("block %s tokens from %s moved %s: %s", (blockIndex, startTokenInBlock, direction, description) => {
    const end = description.includes("2 words") ? startTokenInBlock + 1 : startTokenInBlock;
    const done = moveEdit(words, blocks, { blockIndex, startTokenInBlock, endTokenInBlock: end, direction });
    expect(done?.edit).toEqual({
      editType: "SPEAKER_ASSIGNMENT",
      description,
      meta: { blockIndex, tokenIndex: startTokenInBlock, anchorSec: blocks[blockIndex].visibleWords[startTokenInBlock].start },
    });
  });
  it("a move past the last block gives nothing to commit", () => {
    expect(moveEdit(words, blocks, { blockIndex: 2, startTokenInBlock: 0, endTokenInBlock: 0, direction: "down" })).toBeUndefined();
  });
  it("the caret split hands the rest to the previous paragraph's speaker, \"Other\" for the first block", () => {
    expect(previousSpeakerForBlock(paragraphs, blocks, 0)).toBe("Other");
    expect(previousSpeakerForBlock(paragraphs, blocks, 2)).toBe("B");
    const first = caretSplitEdit(words, paragraphs, blocks, 0, { bodyText: "a0 a1 a2", caretCharOffset: 3 });
    expect(first?.edit).toEqual({ editType: "SEGMENT_SPLIT", description: 'Speaker handoff at "a1" → Other (confirm)', meta: { anchorSec: 1, blockIndex: 0 } });
    expect(first?.words.map((x) => x.speaker)).toEqual(["A\u200B", "Other", "Other", "B", "B", "B", "C", "C"]);
    expect(caretSplitEdit(words, paragraphs, blocks, 1, { bodyText: "b0 b1 b2", caretCharOffset: 6 })?.edit.description).toBe('Speaker handoff at "b2" → A (confirm)');
  });
});

describe("the selection reader's answers", () => {
  const { words, blocks } = view([...run("A", 3), ...run("B", 3, 3)]);
  it("a segment selection maps to global indices with the words' span", () => {
    expect(blockSelectionToWords(words, blocks, { blockIndex: 1, startTokenInBlock: 1, endTokenInBlock: 2 })).toEqual({
      globalStartIndex: 4,
      globalEndIndex: 5,
      timeRange: { start: 4, end: 6 },
      text: "b1 b2",
      source: "lexical",
    });
    expect(blockSelectionToWords(words, blocks, { blockIndex: 5, startTokenInBlock: 0, endTokenInBlock: 0 })).toBeUndefined();
  });
  it("an audio selection takes every overlapping word and keeps its own range; an empty one gives nothing", () => {
    expect(timeSelectionToWords(words, { start: 1.5, end: 3.2 })).toEqual({ globalStartIndex: 1, globalEndIndex: 3, timeRange: { start: 1.5, end: 3.2 }, text: "a1 a2 b0", source: "time" });
    expect(timeSelectionToWords(words, { start: 2, end: 2 })).toBeUndefined();
  });
});

describe("the speaker picker's rules", () => {
  // blocks 0–3 s and 10–13 s: a gap from 3 to 10 s
  const { words, paragraphs, blocks } = view([...run("A", 3, 0, { channel: 0 }), ...run("B", 3, 10, { channel: 1 })]);
  it.each([
    [1, 0], // inside the first block
    [6, 0], // in the gap, nearer the first block's midpoint (1.5 s) than the second's (11.5 s)
    [7, 1], // nearer the second's
    [Number.NaN, -1], // no time: no block
  ])("at %s s it opens for block %s", (t, expected) => {
    expect(pickerBlockAtTime(blocks, t)).toBe(expected);
  });
  it("the block's channel is the words' shared channel, else the playhead's hint while inside", () => {
    const mixed = { visibleWords: [w("x", 0, 1, { channel: 0 }), w("y", 1, 2, { channel: 1 })], rowStart: 0, rowEnd: 2 };
    expect(pickerBlockChannel(blocks[0], 1, 3)).toBe(0);
    expect(pickerBlockChannel(mixed, 1, 3)).toBe(3);
    expect(pickerBlockChannel(mixed, 5, 3)).toBeUndefined();
  });
  it("the channel label leads the suggestions and the playhead line", () => {
    const model = pickerModel({ block: blocks[1], t: 11, channelLabels: [undefined, "Witness"], words, paragraphs });
    expect(model.suggestions[0]).toBe("Witness");
    expect(model.playheadLine).toBe("Playhead 00:00:11.000 · Ch 2 · Witness");
  });
  it.each([
    ["", "Counsel", "Counsel"], // the chosen suggestion
    ["  Judge ", "Counsel", "Judge"], // a typed name wins
    ["   ", " ", ""], // blank: "Assign speaker" stays disabled
    ["", undefined, ""],
  ])("typed %j with %j chosen assigns %j", (typed, chosen, expected) => {
    expect(pickerName(typed, chosen)).toBe(expected);
  });
});

describe("listen-trail auto-confirm", () => {
  const words = Array.from({ length: 20 }, (_, i) => w(`w${i}`, i * 0.5, i * 0.5 + 0.4));
  const input = (time: number, more: Partial<ListenTrailInput> = {}): ListenTrailInput => ({
    time,
    enabled: true,
    autoConfirm: true,
    playing: true,
    jumped: false,
    words,
    exclusions: [],
    nowIso: "2026-12-15T10:00:00.000Z",
    ...more,
  });
  /** Runs samples from `from` to `to` in `step` steps and answers the confirmed words. */
  function play(from: number, to: number, step: number, more: Partial<ListenTrailInput> = {}) {
    let state = listenTrailStep(EMPTY_LISTEN_TRAIL, input(from, more)).state;
    let list = words;
    for (let t = from + step; t <= to + 1e-9; t += step) {
      const next = listenTrailStep(state, input(t, { ...more, words: list }));
      state = next.state;
      if (next.words) list = next.words;
    }
    return list.filter((x) => x.confirmed).map((x) => x.word);
  }
  it.each([
    ["steps of 0.1 s from 0 to 3 s confirm the words ending by 2 s", 0, 3, 0.1, {}, ["w0", "w1", "w2", "w3"]],
    // frames half a second apart on a busy machine: every word heard is still confirmed
    ["steps of 0.5 s confirm the same words", 0, 3, 0.5, {}, ["w0", "w1", "w2", "w3"]],
    ["a seek before every sample confirms nothing", 0, 3, 0.1, { jumped: true }, []],
    ["paused confirms nothing", 0, 3, 0.1, { playing: false }, []],
    ["a word in an exclusion range stays unconfirmed", 0, 3, 0.1, { exclusions: [{ start: 1.1, end: 1.2 }] }, ["w0", "w1", "w3"]],
    ["with auto-confirm off nothing is confirmed", 0, 3, 0.1, { autoConfirm: false }, []],
  ])("%s", (_name, from, to, step, more, expected) => {
    expect(play(from, to, step, more)).toEqual(expected);
  });
  it("a confirmed word is marked \"auto\" with the time; a jump restarts the trail one second behind the playhead", () => {
    let state = listenTrailStep(EMPTY_LISTEN_TRAIL, input(2)).state;
    state = listenTrailStep(state, input(2.2)).state;
    // at 2.4 s the trail reaches 1.4 s, where w2 ends
    const first = listenTrailStep(state, input(2.4));
    expect(first.words?.[2]).toMatchObject({ word: "w2", confirmed: true, confirmedAs: "auto", confirmedAt: "2026-12-15T10:00:00.000Z" });
    state = listenTrailStep(first.state, input(8, { jumped: true })).state;
    expect(state.trailEnd).toBe(7);
    // nothing between the old trail and the jump target is confirmed by the next small step
    const after = listenTrailStep(state, input(8.1, { words: first.words }));
    expect(after.words?.filter((x) => x.confirmed && x.end < 7).map((x) => x.word) ?? []).toEqual([]);
  });
});

describe("the ruler", () => {
  const anchors = [
    { y: 0, time: 0 },
    { y: 1000, time: 100 },
  ];
  it("puts a tick every 88 px except within 10 px of a block label", () => {
    const ticks = rulerTicks({ bodyHeight: 400, anchors, labelTops: [0, 170, 270] });
    // 176 is 6 px from a label, 264 is 6 px from another; 88 and 352 stay
    expect(ticks.map((t) => t.y)).toEqual([RULER_TICK_SPACING_PX, 352]);
    expect(ticks.map((t) => t.label)).toEqual(["0:08", "0:35"]);
    expect(rulerTicks({ bodyHeight: 400, anchors, labelTops: [0, 165] }).map((t) => t.y)).toEqual([88, 176, 264, 352]);
  });
  it("places a time in a row never mounted by its estimated offset, and nothing without a row", () => {
    const block = { rowStart: 10, rowEnd: 20 };
    expect(markerPixel({ t: 15, blockIndex: 3, block, top: 288, height: 96 })).toBe(336);
    expect(markerPixel({ t: 15, blockIndex: 3, block, top: 288, height: 96, offsetInElement: 20 })).toBe(308);
    expect(markerPixel({ t: Number.NaN, blockIndex: 3, block, top: 288, height: 96 })).toBeUndefined();
    expect(markerPixel({ t: 15, blockIndex: 3, block: undefined, top: undefined, height: undefined })).toBeUndefined();
  });
});

describe("the ruler's rows near the window", () => {
  // 2,500 rows of 60 to 110 px, each block 4.8 s long
  const count = 2500;
  const heights = Array.from({ length: count }, (_, i) => 60 + ((i * 37) % 51));
  const tops = heights.map((_, i) => heights.slice(0, i).reduce((a, b) => a + b, 0));
  const total = tops[count - 1] + heights[count - 1];
  const blocks = heights.map((_, i) => ({ rowStart: i * 4.8, rowEnd: i * 4.8 + 4.5 }));
  const reads = { boxes: 0 };
  const rows = {
    rowBox: (i: number) => (i >= 0 && i < count ? (reads.boxes++, { top: tops[i], height: heights[i] }) : undefined),
    rowIndexAt: (y: number) => Math.max(0, tops.filter((t) => t <= y).length - 1),
  };
  const everyRow = tops.map((top, index) => ({ index, top, height: heights[index] }));

  // the ruler's drawn parts; the waveform link's band is the window inside each
  const parts = [
    { what: "the top", from: -1500, to: 2500 },
    { what: "the middle", from: 90_000, to: 94_000 },
    { what: "the end", from: total - 2000, to: total + 2000 },
  ];

  it.each(parts)("reads only the rows of its part ($what), and ticks and labels come out as from every row", ({ from, to }) => {
    reads.boxes = 0;
    const near = rowsAround(rows, from, to);
    expect(reads.boxes).toBeLessThan(80);
    const labelTops = everyRow.filter((r) => r.top >= from && r.top <= to).map((r) => r.top);
    expect(near.filter((r) => r.top >= from && r.top <= to).map((r) => r.top)).toEqual(labelTops);
    const fromAll = rulerTicks({ bodyHeight: total, anchors: scrollTimeAnchors(blocks, everyRow), labelTops, from, to });
    const fromNear = rulerTicks({ bodyHeight: total, anchors: scrollTimeAnchors(blocks, near), labelTops, from, to });
    expect(fromNear.length).toBeGreaterThan(0);
    expect(fromNear).toEqual(fromAll);
  });
  it.each(parts)("the waveform link reads only the rows of the window ($what) and gets the range as from every row", ({ from, to }) => {
    const [top, bottom] = [from + 1500, to - 1500];
    reads.boxes = 0;
    const near = rowsInBand(rows, blocks, { top, bottom });
    expect(reads.boxes).toBeLessThan(20);
    const all = everyRow.map((r) => ({ top: r.top, bottom: r.top + r.height, ...blocks[r.index] }));
    const range = visibleTimeRange(near, { top, bottom });
    expect(range).toBeDefined();
    expect(range).toEqual(visibleTimeRange(all, { top, bottom }));
  });
});

describe("the rows the list mounts", () => {
  const range = { overscan: 8, count: 100 };
  it.each([
    { what: "the first rows", startIndex: 0, endIndex: 9, first: 0, last: 15 },
    { what: "eight rows beyond the window on either side at a step", startIndex: 20, endIndex: 27, first: 12, last: 35 },
    { what: "a scroll within a step keeps the same rows", startIndex: 23, endIndex: 30, first: 16, last: 35 },
    { what: "the next step", startIndex: 24, endIndex: 31, first: 16, last: 39 },
    { what: "the end of the list", startIndex: 90, endIndex: 99, first: 84, last: 99 },
  ])("$what: rows $first to $last", ({ startIndex, endIndex, first, last }) => {
    const rows = mountedRows({ ...range, startIndex, endIndex }, null);
    expect([rows[0], rows.at(-1), rows.length]).toEqual([first, last, last - first + 1]);
    // never more than the overscan beyond the window, never fewer than the overscan less a step
    expect(startIndex - first).toBeLessThanOrEqual(8);
    expect(last - endIndex).toBeLessThanOrEqual(8);
    if (first > 0) expect(startIndex - first).toBeGreaterThanOrEqual(5);
    if (last < 99) expect(last - endIndex).toBeGreaterThanOrEqual(5);
  });
  it("keeps the row being edited, above or below, in order, and once", () => {
    expect(mountedRows({ ...range, startIndex: 40, endIndex: 49 }, 3).slice(0, 2)).toEqual([3, 32]);
    expect(mountedRows({ ...range, startIndex: 40, endIndex: 49 }, 90).slice(-2)).toEqual([55, 90]);
    expect(mountedRows({ ...range, startIndex: 40, endIndex: 49 }, 45).filter((i) => i === 45)).toEqual([45]);
    expect(mountedRows({ ...range, count: 0, startIndex: 0, endIndex: 0 }, null)).toEqual([]);
  });
});

describe("scroll follow and the waveform link", () => {
  it.each([
    [{}, 800, 76], // 64 navbar + 12
    [{ "--app-navbar-height": "40px", "--proofreader-edit-mode-bar-height": "44px" }, 800, 96],
    [{ "--app-navbar-height": "10px" }, 800, 48], // at least 48
    [{ "--app-navbar-height": "400px" }, 600, 348], // at most 58 % of the window
  ])("top reserve with %j in a %s px window is %s", (vars, height, expected) => {
    expect(topReserve((name) => (vars as Record<string, string>)[name], height)).toBe(expected);
  });
  it("the comfort band is 20 % to 80 % of the height below the reserve and above 28 px", () => {
    // reserve 76, usable 696: the band runs from 215.2 to 632.8
    expect([200, 216, 632, 640].map((c) => inComfortBand(c, 76, 800))).toEqual([false, true, true, false]);
  });
  it("the visible range spans the rows overlapping the band; a change under 0.3 s is not sent", () => {
    const rows = [
      { top: -200, bottom: 50, rowStart: 0, rowEnd: 5 },
      { top: 60, bottom: 300, rowStart: 5, rowEnd: 12 },
      { top: 300, bottom: 900, rowStart: 12, rowEnd: 30 },
    ];
    expect(visibleTimeRange(rows, { top: 76, bottom: 772 })).toEqual({ startSec: 5, durationSec: 25 });
    expect(visibleTimeRange([], { top: 0, bottom: 100 })).toBeUndefined();
    expect(rangeMoved({ startSec: 5, durationSec: 25 }, { startSec: 5.2, durationSec: 25.2 })).toBe(false);
    expect(rangeMoved({ startSec: 5, durationSec: 25 }, { startSec: 5.31, durationSec: 25 })).toBe(true);
  });
});

describe("the view's keys", () => {
  const key = (more: Partial<ViewKeyEvent>): ViewKeyEvent => ({ key: "x", metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, defaultPrevented: false, target: null, ...more });
  const inside = (selector: string) => ({ closest: (s: string) => (s.split(", ").some((part) => part === selector) ? {} : null) });
  it.each([
    ["Escape while editing", key({ key: "Escape" }), { editing: true }, "exitEdit"],
    ["Escape while not editing", key({ key: "Escape" }), { editing: false }, null],
    ["Escape already handled", key({ key: "Escape", defaultPrevented: true }), { editing: true }, null],
    ["Escape in a dialog", key({ key: "Escape", target: inside('[role="dialog"]') }), { editing: true }, null],
    ["Escape in the find input", key({ key: "Escape", target: inside("[data-transcript-find-input]") }), { editing: true }, null],
    ["Ctrl+Shift+S", key({ key: "S", code: "KeyS", ctrlKey: true, shiftKey: true }), {}, "openPicker"],
    ["Cmd+Shift+S", key({ key: "s", metaKey: true, shiftKey: true }), {}, "openPicker"],
    ["Ctrl+Alt+Shift+S", key({ key: "S", ctrlKey: true, shiftKey: true, altKey: true }), {}, null],
    ["Ctrl+Shift+S with the palette open", key({ key: "S", ctrlKey: true, shiftKey: true }), { commandPaletteOpen: true }, null],
    ["Ctrl+Shift+S typed in a text field", key({ key: "S", ctrlKey: true, shiftKey: true, target: { tagName: "INPUT", type: "text" } }), {}, null],
  ])("%s", (_name, e, ctx, expected) => {
    expect(viewKeyAction(e, { editing: false, commandPaletteOpen: false, ...ctx })).toBe(expected);
  });
});

describe("the review decorations of the step results", () => {
  const timingIssue = (severity: string, wordStartIdx: number, wordEndIdx: number, kind: string, detail?: string) => ({ kind, severity, start: 1, end: 2, wordStartIdx, wordEndIdx, detail });
  const steps = [
    {
      stepId: "transcript-sanity-check",
      metadata: { sanityCheckIssues: [{ kind: "repeated_phrase", severity: "high", start: 1, end: 2, wordStartIdx: 3, wordEndIdx: 3, detail: "  said twice " }] },
    },
    {
      stepId: "word-timing-qa",
      metadata: {
        timingQaIssues: [timingIssue("high", 2, 3, "zero_duration"), timingIssue("low", 7, 8, "tiny_gap")],
        timingQaScore: 91.5,
      },
    },
    { stepId: "forced-word-alignment", metadata: { forcedAlignSpanResults: [{ success: false, startIdx: 5, endIdx: 6 }] } },
  ];
  const decorations = viewReviewDecorations(JSON.stringify(steps), 20);
  it.each([
    [2, "zero duration"], // a high timing issue without detail: its kind with spaces
    [3, "repeated_phrase: said twice · zero duration"], // two high issues joined, the detail trimmed
    [5, undefined], // failed alignment is medium: no highlight
    [7, undefined], // low timing issue: no highlight
  ])("word %s", (index, summary) => {
    expect(decorations.qaIssueWordIndices.has(index)).toBe(summary !== undefined);
    expect(decorations.qaIssueSummariesByWordIndex.get(index)).toBe(summary);
  });
  it("feeds the card the timing QA of every severity", () => {
    expect(decorations.timingQa.issuesByWordIndex.get(7)?.map((i) => i.kind)).toEqual(["tiny_gap"]);
    expect([decorations.timingQa.score, decorations.timingQa.unfixedSpanCount]).toEqual([91.5, 1]);
    expect(viewReviewDecorations("not json", 20).qaIssueWordIndices.size).toBe(0);
  });
});
