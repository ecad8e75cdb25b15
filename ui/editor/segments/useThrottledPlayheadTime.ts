// The playhead time read after it moved, and published at most once per interval.
import { useEffect, useState } from "react";
import { usePlayheadSource } from "../audio/AudioSyncProvider";
import { onPlayheadMoves } from "../audio/playheadMoves";

const MIN_MOVE_SEC = 0.0001;

export function useThrottledPlayheadTime(intervalMs = 100, enabled = true): number {
  const source = usePlayheadSource();
  const [time, setTime] = useState(source.read);
  useEffect(() => {
    if (!enabled) return;
    let publishedAt = -Infinity;
    let published = source.read();
    return onPlayheadMoves(source, (t, now) => {
      if (Math.abs(t - published) < MIN_MOVE_SEC) return false;
      // within the interval the latest time waits for a later frame, so where the playhead stops is published too
      if (now - publishedAt < intervalMs) return true;
      publishedAt = now;
      published = t;
      setTime(t);
      return false;
    });
  }, [enabled, intervalMs, source]);
  return enabled ? time : source.read();
}
