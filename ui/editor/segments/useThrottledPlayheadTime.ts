// The playhead time sampled every animation frame and published at most once per interval.
import { useEffect, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";

const MIN_MOVE_SEC = 0.0001;

export function useThrottledPlayheadTime(intervalMs = 100, enabled = true): number {
  const { playheadTimeRef } = useAudioSyncStable();
  const [time, setTime] = useState(() => playheadTimeRef.current);
  useEffect(() => {
    if (!enabled) return;
    let frame = 0;
    let publishedAt = -Infinity;
    let published = playheadTimeRef.current;
    const tick = (now: number) => {
      const t = playheadTimeRef.current;
      if (now - publishedAt >= intervalMs && Math.abs(t - published) >= MIN_MOVE_SEC) {
        publishedAt = now;
        published = t;
        setTime(t);
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [enabled, intervalMs, playheadTimeRef]);
  return enabled ? time : playheadTimeRef.current;
}
