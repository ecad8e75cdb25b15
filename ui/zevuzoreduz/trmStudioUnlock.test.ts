import { describe, expect, it } from "vitest";
import { countTrmStudioUnlockKey, isTrmStudioUnlocked, subscribeTrmStudioUnlocked } from "./trmStudioUnlock";

describe("TRM Studio unlock", () => {
  it("21 Backspaces and another key do not unlock; 22 in a row do, once", () => {
    let told = 0;
    subscribeTrmStudioUnlocked(() => told++);
    const press = (key: string, times = 1) => {
      for (let i = 0; i < times; i++) countTrmStudioUnlockKey({ key });
    };
    press("Backspace", 21);
    press("a");
    press("Backspace", 21);
    expect(isTrmStudioUnlocked()).toBe(false);
    press("Backspace");
    expect(isTrmStudioUnlocked()).toBe(true);
    // it never turns off, and subscribers hear it once
    press("Backspace", 22);
    press("x");
    expect(isTrmStudioUnlocked()).toBe(true);
    expect(told).toBe(1);
  });
});
