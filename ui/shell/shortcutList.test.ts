import { describe, expect, it } from "vitest";
import { shortcutEntries } from "./shortcutList";

describe("the shortcuts panel", () => {
  it("lists the cloud address switch only in a development build", () => {
    // the tests run as a product build
    expect(shortcutEntries("Ctrl").some(([combo]) => combo === "Ctrl+Shift+U")).toBe(false);
    expect(shortcutEntries("Cmd", true).find(([combo]) => combo === "Cmd+Shift+U")).toEqual(["Cmd+Shift+U", "Toggle Merrow API (production ↔ localhost:3000)"]);
  });
});
