import { afterEach, describe, expect, it } from "vitest";
import {
  type EntryLike,
  isInTextEntry,
  isTextEntryElement,
  preventBackspaceOutsideTextEntry,
} from "./textEntry";

describe("isTextEntryElement", () => {
  const cases: { what: string; element: EntryLike | null; entry: boolean }[] = [
    // a content-editable element of any tag is a text entry
    { what: "content-editable span", element: { tagName: "SPAN", isContentEditable: true }, entry: true },
    { what: "text area", element: { tagName: "TEXTAREA" }, entry: true },
    // a read-only or disabled text area takes no typing
    { what: "read-only text area", element: { tagName: "TEXTAREA", readOnly: true }, entry: false },
    { what: "disabled text area", element: { tagName: "TEXTAREA", disabled: true }, entry: false },
    { what: "search input", element: { tagName: "INPUT", type: "search" }, entry: true },
    { what: "number input", element: { tagName: "INPUT", type: "number" }, entry: true },
    // an input without a type is a text input
    { what: "input without type", element: { tagName: "INPUT", type: "" }, entry: true },
    // check boxes, ranges and buttons are not text entries
    { what: "checkbox", element: { tagName: "INPUT", type: "checkbox" }, entry: false },
    { what: "range", element: { tagName: "INPUT", type: "range" }, entry: false },
    { what: "disabled text input", element: { tagName: "INPUT", type: "text", disabled: true }, entry: false },
    { what: "button", element: { tagName: "BUTTON" }, entry: false },
    { what: "nothing", element: null, entry: false },
  ];
  it.each(cases)("$what", ({ element, entry }) => {
    expect(isTextEntryElement(element)).toBe(entry);
  });

  it("a word inside an editable segment counts through its ancestor", () => {
    const segment: EntryLike = { tagName: "DIV", isContentEditable: true };
    const word: EntryLike = { tagName: "SPAN", parentElement: segment };
    expect(isInTextEntry(word)).toBe(true);
    expect(isInTextEntry({ tagName: "SPAN", parentElement: { tagName: "DIV" } })).toBe(false);
  });
});

describe("preventBackspaceOutsideTextEntry", () => {
  afterEach(() => {
    delete (globalThis as { document?: unknown }).document;
  });

  function keyDown(key: string, target: EntryLike, defaultPrevented = false) {
    const event = {
      key,
      target,
      defaultPrevented,
      preventDefault() {
        event.defaultPrevented = true;
        event.cancelled = true;
      },
      cancelled: false,
    };
    return event;
  }

  const page: EntryLike = { tagName: "BODY" };
  const field: EntryLike = { tagName: "INPUT", type: "text" };
  const cases: { what: string; key: string; target: EntryLike; focused?: EntryLike; handled?: boolean; cancelled: boolean }[] = [
    // Backspace on the page would go back in history: cancelled
    { what: "Backspace on the page", key: "Backspace", target: page, cancelled: true },
    // inside a text field it deletes a character as usual
    { what: "Backspace in a field", key: "Backspace", target: field, cancelled: false },
    // the focused field counts even when the event targets something else
    { what: "Backspace with a field focused", key: "Backspace", target: page, focused: field, cancelled: false },
    // a handler before this one already took the key: left alone
    { what: "already handled", key: "Backspace", target: page, handled: true, cancelled: false },
    // other keys pass
    { what: "Delete", key: "Delete", target: page, cancelled: false },
  ];
  it.each(cases)("$what", ({ key, target, focused, handled, cancelled }) => {
    (globalThis as { document?: unknown }).document = { activeElement: focused ?? page };
    const event = keyDown(key, target, handled);
    preventBackspaceOutsideTextEntry(event);
    expect(event.cancelled).toBe(cancelled);
  });
});
