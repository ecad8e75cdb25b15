// The index of the word under the playhead, checked on every animation frame and published only
// when it changes: the highlight follows what is heard within a frame, while the view re-renders
// once per word rather than once per frame.
import { useEffect, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { activeWordIndexAt } from "../document/textPositions";

export function usePlayheadWordIndex(words: readonly { start?: number; end?: number }[]): number | undefined {
  const { playheadTimeRef } = useAudioSyncStable();
  const [index, setIndex] = useState(() => activeWordIndexAt(words, playheadTimeRef.current));
  useEffect(() => {
    let frame = 0;
    let checkedAt = Number.NaN;
    const tick = () => {
      const t = playheadTimeRef.current;
      if (!Object.is(t, checkedAt)) {
        checkedAt = t;
        setIndex(activeWordIndexAt(words, t));
      }
      frame = requestAnimationFrame(tick);
    };
    tick();
    return () => cancelAnimationFrame(frame);
  }, [words, playheadTimeRef]);
  return index;
}
