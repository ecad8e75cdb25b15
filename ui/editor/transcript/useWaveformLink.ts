// Keeps the waveform's zoom on the transcript rows the user sees: checked at most once per
// animation frame on scrolls, wheels, resizes and row layout changes; not while a block is edited
// or while the audio sync context holds the link paused. The rows' boxes come from the list, so a
// scrolled frame reads the body's position only, not every mounted row's.
import { type RefObject, useEffect, useRef } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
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
    let timer: ReturnType<typeof setTimeout> | undefined;
    let last: { startSec: number; durationSec: number } | null = null;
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
      clearTimeout(timer);
      timer = setTimeout(() => latest.current.sync.setWaveformZoom(range, ORIGIN), WAVEFORM_LINK_DEBOUNCE_MS);
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    const options = { passive: true };
    window.addEventListener("scroll", schedule, options);
    window.addEventListener("wheel", schedule, options);
    window.addEventListener("resize", schedule);
    const stopLayout = latest.current.rows.subscribeLayout(schedule);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener("scroll", schedule);
      window.removeEventListener("wheel", schedule);
      window.removeEventListener("resize", schedule);
      stopLayout();
    };
  }, [active]);
}
