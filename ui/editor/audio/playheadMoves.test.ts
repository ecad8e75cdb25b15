import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onPlayheadMoves, type PlayheadSource } from "./playheadMoves";

// frames run only when the test draws one; the frames asked for are what a still page must keep at none
let frames = new Map<number, () => void>();
let nextFrame = 1;
const drawFrame = () => {
  const due = [...frames.values()];
  frames = new Map();
  for (const run of due) run();
};
const microtasks = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function playhead(): PlayheadSource & { move(t: number): void } {
  const listeners = new Set<() => void>();
  let time = 0;
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    read: () => time,
    seeks: () => 0,
    move(t) {
      time = t;
      for (const listener of listeners) listener();
    },
  };
}

beforeEach(() => {
  frames = new Map();
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => {
    frames.set(nextFrame, run);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
});
afterEach(() => vi.unstubAllGlobals());

describe("following the playhead's moves", () => {
  it("reads it once at the start and once after each run of writes, with the latest time, asking for no frame", async () => {
    const source = playhead();
    const seen: number[] = [];
    onPlayheadMoves(source, (t) => void seen.push(t));
    await microtasks();
    expect(seen).toEqual([0]);
    // the transport writes the time in its frame and a seek follows in the same task: one read, before that frame is painted
    source.move(1);
    source.move(2);
    expect(seen).toEqual([0]);
    await microtasks();
    expect(seen).toEqual([0, 2]);
    for (let i = 0; i < 5; i++) drawFrame();
    expect(frames.size).toBe(0);
    expect(seen).toEqual([0, 2]);
  });

  it("a reader that holds a value back is called in the next frames until it lets go, and a write in between does not call it twice", async () => {
    const source = playhead();
    const seen: number[] = [];
    let holdBack = 0;
    onPlayheadMoves(source, (t) => {
      seen.push(t);
      return holdBack-- > 0;
    });
    await microtasks();
    holdBack = 2;
    source.move(4);
    await microtasks();
    source.move(5);
    await microtasks();
    drawFrame();
    drawFrame();
    drawFrame();
    expect(seen).toEqual([0, 4, 5, 5]);
    expect(frames.size).toBe(0);
  });

  it("stops: nothing runs after it, and later writes ask for nothing", async () => {
    const source = playhead();
    const onMove = vi.fn(() => true);
    const stop = onPlayheadMoves(source, onMove);
    source.move(1);
    stop();
    await microtasks();
    source.move(2);
    await microtasks();
    drawFrame();
    expect(onMove).not.toHaveBeenCalled();
    expect(frames.size).toBe(0);
  });
});
