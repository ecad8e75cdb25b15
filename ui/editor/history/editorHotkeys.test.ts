import { describe, expect, it } from "vitest";
import type { EntryLike } from "../../common/textEntry";
import { editorHotkeyAction, type HotkeyContext, type HotkeyEvent } from "./editorHotkeys";

const body: EntryLike = { tagName: "BODY" };
const segment: EntryLike = { tagName: "SPAN", isContentEditable: true, parentElement: body };
const logNotes: EntryLike = { tagName: "TEXTAREA", parentElement: body };
const words = [
  { start: 1, end: 2 },
  { start: 2.5, end: 3 },
  { start: 4, end: 5 },
];

function press(key: string, over: Partial<HotkeyEvent> = {}): HotkeyEvent {
  return { key, code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target: body, ...over };
}
const ctx = (over: Partial<HotkeyContext> = {}): HotkeyContext => ({
  focused: body,
  time: 2.7,
  duration: 10,
  words,
  canUndo: true,
  canRedo: true,
  jumpOriginTime: null,
  ...over,
});

describe("editor hotkeys", () => {
  it.each<[string, HotkeyEvent, HotkeyContext, unknown]>([
    ["Ctrl+Z undoes", press("z", { ctrlKey: true }), ctx(), { kind: "undo" }],
    ["Ctrl+Z in a segment is the segment's own undo", press("z", { ctrlKey: true, target: segment }), ctx({ focused: segment }), null],
    ["Ctrl+Z in Log Notes still undoes the edit history", press("z", { ctrlKey: true, target: logNotes }), ctx({ focused: logNotes }), { kind: "undo" }],
    ["Ctrl+Z with nothing to undo does nothing", press("z", { ctrlKey: true }), ctx({ canUndo: false }), null],
    ["Cmd+Shift+Z redoes", press("Z", { metaKey: true, shiftKey: true }), ctx(), { kind: "redo" }],
    ["Ctrl+Y redoes", press("y", { ctrlKey: true }), ctx(), { kind: "redo" }],
    ["Ctrl+Space is the transport's", press(" ", { ctrlKey: true, code: "Space" }), ctx(), null],
    ["J is the transport's", press("j"), ctx(), null],
    ["Ctrl+Shift+J without a jump origin does nothing", press("J", { ctrlKey: true, shiftKey: true }), ctx(), null],
    ["Ctrl+Shift+J returns to the jump origin", press("J", { ctrlKey: true, shiftKey: true }), ctx({ jumpOriginTime: 65.3 }), { kind: "returnToJumpOrigin" }],
    ["Escape clears the selection", press("Escape"), ctx(), { kind: "clearSelection" }],
    ["ArrowLeft seeks 2 s back", press("ArrowLeft"), ctx({ time: 5 }), { kind: "seek", to: 3 }],
    ["Shift+ArrowRight near the end stops there", press("ArrowRight", { shiftKey: true }), ctx({ time: 8 }), { kind: "seek", to: 10 }],
    ["ArrowLeft in Log Notes only moves the caret", press("ArrowLeft", { target: logNotes }), ctx({ focused: logNotes }), null],
    ["ArrowUp goes to the previous word", press("ArrowUp"), ctx(), { kind: "seek", to: 1 }],
    ["ArrowDown goes to the next word", press("ArrowDown"), ctx(), { kind: "seek", to: 4 }],
    ["'<' steps to the previous word with a lead-in", press("<", { shiftKey: true, code: "Comma" }), ctx(), { kind: "seek", to: 0.8, anchor: 1 }],
    ["'>' outside any word goes 5 s on", press(">", { shiftKey: true, code: "Period" }), ctx({ time: 6 }), { kind: "seek", to: 10 }],
    ["End seeks to the duration", press("End"), ctx(), { kind: "seek", to: 10 }],
    ["End with no known duration does nothing", press("End"), ctx({ duration: null }), null],
  ])("%s", (_, event, context, expected) => {
    expect(editorHotkeyAction(event, context)).toEqual(expected);
  });
});
