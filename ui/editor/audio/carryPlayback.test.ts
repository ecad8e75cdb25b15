import { describe, expect, it, vi } from "vitest";
import { carryPlaybackOver } from "./carryPlayback";

/**
 * An element as a new source leaves it: paused at 0 until its metadata arrives, when it stands at
 * the position set meanwhile (if any) and fires "loadedmetadata".
 */
function element(at: number, paused: boolean) {
  const target = new EventTarget();
  let setWhileLoading = 0;
  const el = {
    /** The page's seeks so far. */
    seeks: 0,
    paused,
    currentTime: at,
    play: vi.fn(async () => {
      el.paused = false;
    }),
    addEventListener: target.addEventListener.bind(target),
    swapSource() {
      el.paused = true;
      el.currentTime = 0;
    },
    seekWhileLoading(to: number) {
      el.seeks += 1;
      setWhileLoading = to;
      el.currentTime = to;
    },
    metadataArrives() {
      el.currentTime = setWhileLoading;
      target.dispatchEvent(new Event("loadedmetadata"));
    },
  };
  return el;
}

describe("carrying playback over to a new source", () => {
  it.each([
    { case: "playing, no seek meanwhile", at: 12, paused: false, seek: null, position: 12, plays: true },
    { case: "paused at a position", at: 12, paused: true, seek: null, position: 12, plays: false },
    { case: "playing, seeked while the new source loads", at: 0.6, paused: false, seek: 400, position: 400, plays: true },
    { case: "paused, seeked while the new source loads", at: 12, paused: true, seek: 30, position: 30, plays: false },
    // Home, or a click on a first word at 0.0 s, while the package's audio loads
    { case: "playing, seeked to 0 while the new source loads", at: 12, paused: false, seek: 0, position: 0, plays: true },
  ])("$case", ({ at, paused, seek, position, plays }) => {
    const el = element(at, paused);
    carryPlaybackOver(el, () => el.seeks);
    el.swapSource();
    if (seek !== null) el.seekWhileLoading(seek);
    el.metadataArrives();
    expect(el.currentTime).toBe(position);
    expect(el.play).toHaveBeenCalledTimes(plays ? 1 : 0);
  });

  it("an element that never began starts the new source at its start", () => {
    const el = element(0, true);
    carryPlaybackOver(el, () => el.seeks);
    el.swapSource();
    el.metadataArrives();
    expect(el.currentTime).toBe(0);
    expect(el.play).not.toHaveBeenCalled();
  });
});
