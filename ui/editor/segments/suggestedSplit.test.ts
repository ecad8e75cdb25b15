import { describe, expect, it } from "vitest";
import { isSplitKey, suggestedSplitTime } from "./suggestedSplit";

describe("the suggested split", () => {
  const segments = (...starts: number[]) => starts.map((start) => ({ start }));
  it.each([
    { what: "exactly 10 s ahead is offered", segs: segments(0, 15), t: 5, out: 15 },
    { what: "10.01 s ahead is not", segs: segments(0, 15.01), t: 5, out: undefined },
    { what: "the segment at the playhead is not ahead", segs: segments(0, 5), t: 5, out: undefined },
    { what: "the first segment is never a split", segs: segments(6, 30), t: 5, out: undefined },
    { what: "the first one ahead wins", segs: segments(0, 7, 9), t: 5, out: 7 },
  ])("$what", ({ segs, t, out }) => expect(suggestedSplitTime(segs, t)).toBe(out));
});

describe("Ctrl+S", () => {
  const body = { tagName: "BODY" };
  const key = (patch: Partial<Parameters<typeof isSplitKey>[0]>) => ({ key: "s", ctrlKey: true, shiftKey: false, altKey: false, metaKey: false, target: body, ...patch });
  it.each([
    { what: "on the page splits", event: key({}), out: true },
    { what: "with caps lock splits", event: key({ key: "S" }), out: true },
    { what: "in a segment being edited does not", event: key({ target: { tagName: "SPAN", isContentEditable: true, parentElement: body } }), out: false },
    { what: "in a text field does not", event: key({ target: { tagName: "INPUT", type: "text" } }), out: false },
    { what: "in a text area does not", event: key({ target: { tagName: "TEXTAREA" } }), out: false },
    { what: "with Shift is the speaker picker's", event: key({ shiftKey: true }), out: false },
    { what: "without Ctrl is a plain letter", event: key({ ctrlKey: false }), out: false },
  ])("$what", ({ event, out }) => expect(isSplitKey(event)).toBe(out));
});
