import { afterEach, describe, expect, it } from "vitest";
import { nextScrollState, type ScrollState } from "./navbarScroll";
import {
  getNavbarTranscriptInfo,
  NAVBAR_DEFAULTS,
  resetNavbarTranscriptInfo,
  setNavbarTranscriptInfo,
  subscribeNavbarTranscriptInfo,
} from "../common/navbarStore";
import { reviewButtonText } from "./navbarText";

describe("scroll hiding", () => {
  function run(offsets: number[]): boolean[] {
    let state: ScrollState = { visible: true, anchor: 0 };
    return offsets.map((offset) => (state = nextScrollState(state, offset)).visible);
  }
  const cases: { what: string; offsets: number[]; visible: boolean[] }[] = [
    // 5 px down is not enough to hide
    { what: "small scroll", offsets: [5], visible: [true] },
    // 50 px down hides; 11 px back up shows again
    { what: "down then up", offsets: [50, 39], visible: [false, true] },
    // a 10 px step back up is not more than 10: still hidden
    { what: "exactly 10 up", offsets: [50, 40], visible: [false, false] },
    // near the top the bar always shows
    { what: "back near the top", offsets: [50, 45, 9], visible: [false, false, true] },
    // smooth scrolling's small steps add up: the move counts from where the bar last changed
    { what: "slow creep down", offsets: [8, 16, 24, 32], visible: [true, true, false, false] },
    { what: "smooth scroll down, then up", offsets: [5, 9, 13, 17, 21, 25, 21, 17, 14], visible: [true, true, true, true, false, false, false, false, true] },
    // while hidden the page keeps going down: the way back up counts from the lowest point
    { what: "down past the hiding point, then up", offsets: [30, 100, 95, 89], visible: [false, false, false, true] },
  ];
  it.each(cases)("$what", ({ offsets, visible }) => {
    expect(run(offsets)).toEqual(visible);
  });
});

describe("editor header store", () => {
  afterEach(resetNavbarTranscriptInfo);

  it("a patch keeps what was published before and tells subscribers", () => {
    let told = 0;
    const stop = subscribeNavbarTranscriptInfo(() => told++);
    setNavbarTranscriptInfo({ title: "Hearing 12" });
    setNavbarTranscriptInfo({ status: "Reviewing" });
    expect(getNavbarTranscriptInfo()).toMatchObject({ title: "Hearing 12", status: "Reviewing", duration: "--:--" });
    resetNavbarTranscriptInfo();
    expect(getNavbarTranscriptInfo()).toEqual(NAVBAR_DEFAULTS);
    stop();
    setNavbarTranscriptInfo({ title: "x" });
    expect(told).toBe(3);
  });
});

describe("review button", () => {
  const cases: { percent?: number; issues?: number; text: string | null }[] = [
    // nothing to show
    { text: null },
    { issues: 0, text: null },
    // issues only, plural
    { issues: 3, text: "3 issues" },
    // percent first, then the dot and the singular
    { percent: 40, issues: 1, text: "Listened 40% · 1 issue" },
    // zero percent is a number and shows
    { percent: 0, text: "Listened 0%" },
  ];
  it.each(cases)("percent $percent, issues $issues", ({ percent, issues, text }) => {
    expect(reviewButtonText(percent, issues)).toBe(text);
  });
});
