// Keeps the waveform's zoom on the transcript rows the user sees: checked at most once per
// animation frame on scrolls, wheels, resizes and row layout changes; not while a block is edited
// or while the audio sync context holds the link paused. The rows' boxes come from the list, so a
// scrolled frame reads the body's position only, not every mounted row's.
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
    let frame = 0;
    let last: { startSec: number; durationSec: number } | null = null;
    // the zoom follows once the rows have settled: a zoom redraws the waveform and the page's
    // playback readers, which must not land between two scrolled frames
    let pending: { startSec: number; durationSec: number } | null = null;
    const settle = createScrollSettle(WAVEFORM_LINK_DEBOUNCE_MS, () => {
      const range = pending;
      pending = null;
      if (range) latest.current.sync.setWaveformZoom(range, ORIGIN);
    });
    const check = () => {
      frame = 0;
      const { editing, bodyRef, rows, blocks, sync: s } = latest.current;
      if (editing || s.isTranscriptWaveformLinkPaused()) return;
      const body = bodyRef.current;
      if (!body) return;
      const bodyTop = body.getBoundingClientRect().top;
      const band = { top: documentTopReserve() - bodyTop, bottom: window.innerHeight - BOTTOM_RESERVE_PX - bodyTop };
      const range = visibleTimeRange(rowsInBand(rows, blocks, band), band);
      if (!range || !rangeMoved(last, range)) return;
      last = range;
      pending = range;
      settle.moved();
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    const stopScrolls = listenWindowScrolls(() => {
      if (pending) settle.moved();
      schedule();
    });
    window.addEventListener("resize", schedule);
    const stopLayout = latest.current.rows.subscribeLayout(schedule);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      settle.cancel();
      stopScrolls();
      window.removeEventListener("resize", schedule);
      stopLayout();
    };
  }, [active]);
}
