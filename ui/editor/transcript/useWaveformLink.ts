// Keeps the waveform's zoom on the transcript rows the user sees, once the rows have settled after
// scrolls, wheels, resizes and row layout changes; not while a block is edited or while the audio
// sync context holds the link paused. The rows' boxes come from the list, so a check reads the
// body's position only, not every mounted row's; a scrolled frame does no more than restart the wait.
import { type RefObject, useEffect, useRef } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { createScrollSettle, listenWindowScrolls } from "../segments/scrollSettle";
import { BOTTOM_RESERVE_PX, documentTopReserve } from "./scrollFollow";
import type { EditorBlock } from "../document/paragraphs";
import { rangeMoved, rowsInBand, visibleTimeRange, WAVEFORM_LINK_DEBOUNCE_MS } from "./waveformLink";
import type { VirtualRows } from "./virtualRows";

const ORIGIN = "transcript-viewport";

export function useWaveformLink(input: {
  enabled: boolean;
  editing: boolean;
  bodyRef: RefObject<HTMLElement | null>;
  rows: VirtualRows;
  blocks: readonly EditorBlock[];
}): void {
  const sync = useAudioSyncStable();
  const latest = useRef({ ...input, sync });
  latest.current = { ...input, sync };
  const active = input.enabled && sync.duration > 0;
  useEffect(() => {
    if (!active) return;
    let last: { startSec: number; durationSec: number } | null = null;
    // a zoom redraws the waveform and the page's playback readers, which must not land between two
    // scrolled frames, and the range it follows is wanted only where the rows come to rest
    const settle = createScrollSettle(WAVEFORM_LINK_DEBOUNCE_MS, () => {
      const { editing, bodyRef, rows, blocks, sync: s } = latest.current;
      if (editing || s.isTranscriptWaveformLinkPaused()) return;
      const body = bodyRef.current;
      if (!body) return;
      const bodyTop = body.getBoundingClientRect().top;
      const band = { top: documentTopReserve() - bodyTop, bottom: window.innerHeight - BOTTOM_RESERVE_PX - bodyTop };
      const range = visibleTimeRange(rowsInBand(rows, blocks, band), band);
      if (!range || !rangeMoved(last, range)) return;
      last = range;
      s.setWaveformZoom(range, ORIGIN);
    });
    const moved = () => settle.moved();
    const stopScrolls = listenWindowScrolls(moved);
    window.addEventListener("resize", moved);
    const stopLayout = latest.current.rows.subscribeLayout(moved);
    moved();
    return () => {
      settle.cancel();
      stopScrolls();
      window.removeEventListener("resize", moved);
      stopLayout();
    };
  }, [active]);
}
