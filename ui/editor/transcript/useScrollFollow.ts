// Scroll follow while the audio plays, "Resume follow" after a manual scroll, and the scroll
// pulses of the control bar and the find bar. Rows far from the viewport are not mounted: a
// target whose row has no element is first brought into range through the virtual list, then
// fine-scrolled to.
import { type RefObject, useCallback, useEffect, useRef, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { CONTROL_BAR_SCROLL_SOURCE, FIND_BAR_SCROLL_SOURCE } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import { blockIndexAtTime } from "../segments/positions";
import { listenWindowScrolls } from "../segments/scrollSettle";
import {
  blockAtTimeOrNearest,
  distanceFromPlace,
  documentTopReserve,
  FOLLOW_AFTER_SCROLL_MS,
  FOLLOW_CHECK_MS,
  FOLLOW_SCROLL_MS,
  inComfortBand,
  PULSE_SCROLL_MS,
  SEEK_FLASH_MS,
  type ScrollToken,
  smoothScrollTo,
} from "./scrollFollow";
import type { VirtualRows } from "./virtualRows";

const TARGET_EDGE_SEC = 0.01;
const MOUNT_WAIT_FRAMES = 12;
const SETTLE_ROUNDS = 3;
const SETTLE_SCROLL_MS = 120;
const SETTLED_PX = 4;
const PULSE_SOURCES = new Set([CONTROL_BAR_SCROLL_SOURCE, FIND_BAR_SCROLL_SOURCE]);
const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export interface ScrollFollow {
  /** Follow was paused by a manual scroll while the audio plays. */
  followPaused: boolean;
  resumeFollow(): void;
  seekFlashOn: boolean;
}

export function useScrollFollow(input: { rows: VirtualRows; blocks: readonly EditorBlock[]; bodyRef: RefObject<HTMLElement | null>; liveTime: number; enabled: boolean }): ScrollFollow {
  const sync = useAudioSyncStable();
  const { isPlaying } = sync;
  const [paused, setPaused] = useState(false);
  const [seekFlashOn, setSeekFlashOn] = useState(false);
  const motion = useRef({ programmatic: false, lastCheck: -Infinity, lastScrollEnd: -Infinity, token: null as ScrollToken | null });
  const latest = useRef(input);
  latest.current = input;

  const blockElement = (index: number) => latest.current.bodyRef.current?.querySelector(`[data-proofreader-block-index="${index}"]`) ?? null;
  // the active word counts only inside the target block: right after a far seek the word still
  // marked active is the one the playhead left
  const findTarget = useCallback((t: number): Element | null => {
    const index = blockAtTimeOrNearest(latest.current.blocks, t, TARGET_EDGE_SEC);
    if (index < 0) return null;
    const block = blockElement(index);
    return block?.querySelector('[data-proofreader-active-word="1"]') ?? block;
  }, []);

  const scrollToTime = useCallback(
    async (t: number, durationMs: number): Promise<boolean> => {
      const m = motion.current;
      if (m.token) m.token.cancelled = true;
      const token: ScrollToken = { cancelled: false };
      m.token = token;
      m.programmatic = true;
      try {
        let target = findTarget(t);
        if (!target) {
          // the playhead's row first comes into the mounted range, then the target is looked up again
          if (latest.current.blocks.length === 0) return false;
          const index = blockIndexAtTime(latest.current.blocks, t);
          latest.current.rows.scrollToIndex(index, "center");
          for (let n = 0; n < MOUNT_WAIT_FRAMES && !token.cancelled && !target; n += 1) {
            await frame();
            target = blockElement(index);
          }
          // one more frame so the newly mounted rows are measured and placed
          await frame();
          target = findTarget(t);
        }
        if (!target || token.cancelled) return false;
        let done = await smoothScrollTo(target, documentTopReserve(), durationMs, token);
        // rows mounted on the way are measured as they come, which moves the target: settle on it
        for (let n = 0; done && n < SETTLE_ROUNDS; n += 1) {
          await frame();
          const now = findTarget(t) ?? target;
          if (!now.isConnected || Math.abs(distanceFromPlace(now, documentTopReserve())) < SETTLED_PX) break;
          done = await smoothScrollTo(now, documentTopReserve(), SETTLE_SCROLL_MS, token);
        }
        return done;
      } finally {
        if (m.token === token) {
          m.programmatic = false;
          m.lastScrollEnd = performance.now();
        }
      }
    },
    [findTarget],
  );

  // starting playback unpauses follow
  useEffect(() => {
    if (isPlaying) setPaused(false);
  }, [isPlaying]);

  // a scroll by the user while the audio plays pauses follow; the view's own scrolls (and the
  // virtual list's corrections just after them) do not. A wheel or a touch move is always the
  // user's, even while the view's own scroll runs: it stops that scroll, or the two would fight
  const playing = useRef(isPlaying);
  playing.current = isPlaying;
  useEffect(() => {
    const onScroll = (event: Event) => {
      const m = motion.current;
      if (!playing.current) return;
      if (event.type !== "scroll") {
        if (m.token) m.token.cancelled = true;
      } else if (m.programmatic || performance.now() - m.lastScrollEnd < FOLLOW_AFTER_SCROLL_MS) return;
      setPaused(true);
    };
    return listenWindowScrolls(onScroll);
  }, []);

  // following the playhead
  const { liveTime, enabled } = input;
  useEffect(() => {
    if (!enabled || !isPlaying || paused) return;
    const m = motion.current;
    const now = performance.now();
    if (m.programmatic || now - m.lastCheck < FOLLOW_CHECK_MS || now - m.lastScrollEnd < FOLLOW_AFTER_SCROLL_MS) return;
    m.lastCheck = now;
    const target = findTarget(liveTime);
    if (target) {
      const box = target.getBoundingClientRect();
      if (inComfortBand(box.top + box.height / 2, documentTopReserve(), window.innerHeight)) return;
    }
    void scrollToTime(liveTime, FOLLOW_SCROLL_MS);
  }, [enabled, isPlaying, paused, liveTime, findTarget, scrollToTime]);

  // scroll pulses from the control bar and the find bar
  const pulse = sync.zevuzoreduZcrollPulse;
  useEffect(() => {
    if (!pulse || !PULSE_SOURCES.has(pulse.scrollSource)) return;
    setPaused(false);
    if (motion.current.token) motion.current.token.cancelled = true;
    let flashTimer: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (!live) return;
        void scrollToTime(pulse.timeSec, PULSE_SCROLL_MS).then((done) => {
          if (!done || !live) return;
          setSeekFlashOn(true);
          flashTimer = setTimeout(() => setSeekFlashOn(false), SEEK_FLASH_MS);
        });
      }),
    );
    return () => {
      live = false;
      clearTimeout(flashTimer);
      setSeekFlashOn(false);
    };
  }, [pulse, scrollToTime]);

  const { playheadTimeRef } = sync;
  const resumeFollow = useCallback(() => {
    setPaused(false);
    void scrollToTime(playheadTimeRef.current, PULSE_SCROLL_MS);
  }, [scrollToTime, playheadTimeRef]);
  return { followPaused: paused && isPlaying, resumeFollow, seekFlashOn };
}
