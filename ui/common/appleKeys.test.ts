import { describe, expect, it } from "vitest";
import { keyHint } from "./appleKeys";

const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

describe("key hints name this device's keys", () => {
  it.each([
    ["Word timing · ⌘T", "Word timing · Ctrl+T"],
    ["Assign speaker at playhead (⌘⇧S)", "Assign speaker at playhead (Ctrl+Shift+S)"],
    ["Undo (⌘/Ctrl+Z)", "Undo (Ctrl+Z)"],
    ["⌘/Ctrl+click or double-click to edit", "Ctrl+click or double-click to edit"],
    ["Playback speed (⌘↑ / ⌘↓)", "Playback speed (Ctrl+↑ / Ctrl+↓)"],
  ])("%s", (written, linux) => {
    expect(keyHint(written, LINUX)).toBe(linux);
    expect(keyHint(written, MAC)).toBe(written);
  });
});
