// The index of the word under the playhead, taken at every write of the playhead and rendered
// before that frame is drawn: the highlight follows what is heard within a frame, while the view
// re-renders once per word rather than once per frame.
import { useCallback } from "react";
import { usePlayheadValue } from "../audio/AudioSyncProvider";
import { activeWordIndexAt } from "../document/textPositions";

export function usePlayheadWordIndex(words: readonly { start?: number; end?: number }[]): number | undefined {
  return usePlayheadValue(useCallback((t: number) => activeWordIndexAt(words, t), [words]));
}
