import { afterEach, describe, expect, it, vi } from "vitest";
import { currentNotice, dismissNotice, showNotice } from "./pageNotice";

describe("page notice", () => {
  afterEach(() => {
    dismissNotice();
    vi.useRealTimers();
  });

  it("a newer notice replaces the older, and the older one's timer does not hide it", () => {
    vi.useFakeTimers();
    showNotice("Settings saved");
    vi.advanceTimersByTime(5000);
    showNotice("Save failed\n\ndisk full", "error");
    vi.advanceTimersByTime(5000); // past the first notice's time, not the second's
    expect(currentNotice()).toMatchObject({ text: "Save failed\n\ndisk full", tone: "error" });
    vi.advanceTimersByTime(5000);
    expect(currentNotice()).toBeNull();
  });

  it("dismissing an old notice by its id leaves the current one; blank texts are not shown", () => {
    showNotice("first");
    const first = currentNotice()!.id;
    showNotice("second");
    dismissNotice(first);
    expect(currentNotice()?.text).toBe("second");
    dismissNotice();
    showNotice("  ");
    expect(currentNotice()).toBeNull();
  });
});
