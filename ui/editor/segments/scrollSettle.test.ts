import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createScrollSettle } from "./scrollSettle";

// frames run only when the test draws one, as a page whose frames come slowly
let frames: (() => void)[] = [];
const drawFrame = () => {
  const due = frames;
  frames = [];
  for (const run of due) run();
};

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => frames.push(run));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    if (id > 0) frames[id - 1] = () => {};
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("a settled list", () => {
  it("settles after the settle time and then a frame without a move, never between two moved frames", () => {
    const settled = vi.fn();
    const settle = createScrollSettle(120, settled);
    settle.moved();
    vi.advanceTimersByTime(119);
    drawFrame();
    expect(settled).not.toHaveBeenCalled();
    // a slow frame: the settle time passes before the next scrolled frame, whose scroll comes first
    vi.advanceTimersByTime(200);
    settle.moved();
    drawFrame();
    expect(settled).not.toHaveBeenCalled();
    vi.advanceTimersByTime(120);
    drawFrame();
    expect(settled).toHaveBeenCalledTimes(1);
    // cancelled, it never settles
    settle.moved();
    vi.advanceTimersByTime(120);
    settle.cancel();
    drawFrame();
    expect(settled).toHaveBeenCalledTimes(1);
  });
});
