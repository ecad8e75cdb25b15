// Gain slider sessions of the mixer: opened on the first touch of a strip, committed when the
// pointer, touch or key lets go, so the page hears of each finished change once.
import { useMemo, useRef } from "react";
import { createSliderSessions, type SliderCommit } from "./channelMixerLevels";

/** The centre of an element in window pixels. */
function anchorFromSliderElement(element: Element): { x: number; y: number } {
  const r = element.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

export function useChannelSliderSessions(onCommit?: (commit: SliderCommit) => void) {
  const latest = useRef(onCommit);
  latest.current = onCommit;
  return useMemo(() => {
    const sessions = createSliderSessions((c) => latest.current?.(c));
    return {
      beginSliderSession: sessions.begin,
      commitSliderSession: sessions.commit,
      anchorFromSliderElement,
    };
  }, []);
}
