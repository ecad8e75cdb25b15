import { describe, expect, it } from "vitest";
import type { EntryLike } from "../../common/textEntry";
import { adjustChannelGains, type ChannelConfigEntry, selectedAdjusterChannel } from "./multiChannelRules";
import { isUsableSelection, selectionMenuPlacement } from "./transportRules";
import { nextPlaybackSpeed, PLAYBACK_SPEEDS, playbackSpeedLabel, type TransportKeyContext, transportKeyAction, type TransportKeyEvent } from "./transportKeys";

const body: EntryLike = { tagName: "BODY" };
const editingRow = { tagName: "DIV", getAttribute: (n: string) => (n === "data-proofreader-editing" ? "true" : null), parentElement: body } as EntryLike;
const segment: EntryLike = { tagName: "SPAN", isContentEditable: true, parentElement: editingRow };
const logNotes: EntryLike = { tagName: "TEXTAREA", parentElement: body };

const channel = (index: number, enabled = true): ChannelConfigEntry => ({ index, label: `Channel ${index + 1}`, path: `/c${index}.wav`, enabled, volume: 1 });
const twoChannels = [channel(0), channel(1)];

function press(key: string, over: Partial<TransportKeyEvent> = {}): TransportKeyEvent {
  const code = key === " " ? "Space" : /^\d$/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`;
  return { key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, repeat: false, target: body, ...over };
}
const ctx = (over: Partial<TransportKeyContext> = {}): TransportKeyContext => ({
  focused: body,
  paletteOpen: false,
  time: 20,
  duration: 100,
  rate: 1,
  filename: "hearing.trm",
  channelConfig: twoChannels,
  ...over,
});

describe("transport keys", () => {
  it.each<[string, TransportKeyEvent, TransportKeyContext, unknown]>([
    ["Space on the page toggles", press(" "), ctx(), { kind: "toggle", origin: "space" }],
    ["Space in a segment does nothing", press(" ", { target: segment }), ctx({ focused: segment }), null],
    ["Ctrl+Space in a segment toggles once", press(" ", { ctrlKey: true, target: segment }), ctx({ focused: segment }), { kind: "toggle", origin: "keyboard" }],
    ["Space while the palette is open does nothing", press(" "), ctx({ paletteOpen: true }), null],
    ["a repeated key does nothing", press("k", { repeat: true }), ctx(), null],
    ["K toggles", press("K", { shiftKey: true }), ctx(), { kind: "toggle", origin: "keyboard" }],
    ["J goes 5 s back", press("j"), ctx(), { kind: "seek", to: 15 }],
    ["J near the start stops at 0", press("j"), ctx({ time: 3 }), { kind: "seek", to: 0 }],
    ["L 3 s before the end lands on the end", press("l"), ctx({ time: 97 }), { kind: "seek", to: 100 }],
    ["L with no known duration goes on", press("l"), ctx({ time: 97, duration: null }), { kind: "seek", to: 102 }],
    ["J in Log Notes types", press("j", { target: logNotes }), ctx({ focused: logNotes }), null],
    ["ArrowLeft in Log Notes only moves the caret", press("ArrowLeft", { code: "ArrowLeft", target: logNotes }), ctx({ focused: logNotes }), null],
    ["Ctrl+/ goes 2 s back", press("/", { ctrlKey: true, code: "Slash" }), ctx(), { kind: "seek", to: 18 }],
    ["Cmd+Shift+/ goes 2 s forward", press("/", { metaKey: true, shiftKey: true, code: "Slash" }), ctx(), { kind: "seek", to: 22 }],
    ["Ctrl+? near the start", press("?", { ctrlKey: true, code: "Slash" }), ctx({ time: 1 }), { kind: "seek", to: 3 }],
    ["Ctrl+ArrowUp at rate 3 keeps 3", press("ArrowUp", { ctrlKey: true, code: "ArrowUp" }), ctx({ rate: 3 }), { kind: "rate", rate: 3 }],
    ["Ctrl+ArrowDown at 1 gives 0.9", press("ArrowDown", { ctrlKey: true, code: "ArrowDown" }), ctx(), { kind: "rate", rate: 0.9 }],
    ["Ctrl+K is the palette's", press("k", { ctrlKey: true }), ctx(), null],
    ["Alt+Digit2 solos channel 1", press("2", { altKey: true }), ctx(), { kind: "channels", config: [channel(0, false), channel(1)] }],
    ["Shift+Digit2 toggles channel 1", press("@", { shiftKey: true, code: "Digit2" }), ctx(), { kind: "channels", config: [channel(0), channel(1, false)] }],
    ["Shift+Digit3 with two channels does nothing", press("#", { shiftKey: true, code: "Digit3" }), ctx(), null],
    ["Ctrl+Shift+M toggles the first enabled channel of a .trm", press("M", { ctrlKey: true, shiftKey: true }), ctx({ channelConfig: [channel(0, false), channel(1)] }), { kind: "channels", config: [channel(0, false), channel(1, false)] }],
    ["Ctrl+Shift+M off a .trm does nothing", press("M", { ctrlKey: true, shiftKey: true }), ctx({ filename: "hearing.mp3" }), null],
  ])("%s", (_, event, context, expected) => {
    expect(transportKeyAction(event, context)).toEqual(expected);
  });

});

describe("speed button", () => {
  it("clicks through the ten speeds and back to 0.5", () => {
    const seen = [0.5];
    for (let i = 0; i < PLAYBACK_SPEEDS.length; i += 1) seen.push(nextPlaybackSpeed(seen[seen.length - 1]));
    expect(seen).toEqual([...PLAYBACK_SPEEDS, 0.5]);
  });

  it.each([
    [1, 1.25],
    [1.1, 0.5],
    [4, 0.5],
    [2.5, 3],
  ])("at %s goes to %s", (rate, next) => {
    expect(nextPlaybackSpeed(rate)).toBe(next);
  });

  it.each([
    [2, "2×"],
    [1.25, "1.25×"],
    [0.5, "0.5×"],
    [1.0004, "1×"],
  ])("labels %s as %s", (rate, label) => {
    expect(playbackSpeedLabel(rate)).toBe(label);
  });
});

describe("selection menu", () => {
  it("acts on selections longer than 0.05 s with finite ends", () => {
    expect(isUsableSelection({ start: 10, end: 12 })).toBe(true);
    expect(isUsableSelection({ start: 10, end: 10.04 })).toBe(false);
    expect(isUsableSelection({ start: 10, end: Infinity })).toBe(false);
    expect(isUsableSelection(null)).toBe(false);
  });

  it.each([
    ["at the pointer, 4 px below", { x: 100, y: 200 }, 0, { left: 100, top: 204 }],
    ["kept 308 px from the right edge", { x: 990, y: 200 }, 0, { left: 692, top: 204 }],
    ["kept 8 px from the left and top", { x: 2, y: -20 }, 0, { left: 8, top: 8 }],
    ["moved up when it would run past the window's foot", { x: 100, y: 760 }, 180, { left: 100, top: 580 }],
  ])("places the menu %s", (_, pointer, height, expected) => {
    expect(selectionMenuPlacement(pointer, { width: 1000, height: 768 }, height)).toEqual(expected);
  });

  it("steps the selected or the enabled channels' gains within 0 .. 2", () => {
    const config = [channel(0, false), { ...channel(1), volume: 1.95 }, { ...channel(2), volume: 0.05 }];
    const selected = selectedAdjusterChannel(config);
    expect(selected?.index).toBe(1);
    expect(adjustChannelGains(config, (c) => c.index === 1, 0.1).map((c) => c.volume)).toEqual([1, 2, 0.05]);
    expect(adjustChannelGains(config, (c) => c.enabled, -0.1).map((c) => c.volume)).toEqual([1, 1.85, 0]);
    expect(adjustChannelGains([channel(0)], () => true, 0.1)[0].volume).toBe(1.1);
    expect(selectedAdjusterChannel([channel(0, false), channel(1, false)])?.index).toBe(0);
  });
});
