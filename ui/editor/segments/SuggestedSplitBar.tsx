// "Suggested speaker split at m:ss": offers to split the current speaker segment where the next
// speaker segment starts, by button or Ctrl+S.
import { useEffect, useRef } from "react";
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import { formatMinSec } from "../document/formatters";
import { isSplitKey, suggestedSplitTime } from "./suggestedSplit";

export interface SuggestedSplitBarProps {
  speakerSegments: readonly { start: number }[];
  onSplitAt(timeSec: number): void;
}

interface SplitTarget {
  suggestion: number | undefined;
  onSplitAt(timeSec: number): void;
  seek(time: number, origin: string): void;
}

function takeSuggestion({ suggestion, onSplitAt, seek }: SplitTarget) {
  if (suggestion === undefined) return;
  seek(suggestion, "suggested-split");
  onSplitAt(suggestion);
}

export function SuggestedSplitBar({ speakerSegments, onSplitAt }: SuggestedSplitBarProps) {
  const sync = useAudioSyncStable();
  const time = useAudioSyncTime();
  const suggestion = suggestedSplitTime(speakerSegments, time);
  const latest = useRef<SplitTarget>({ suggestion, onSplitAt, seek: sync.seek });
  latest.current = { suggestion, onSplitAt, seek: sync.seek };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isSplitKey(e) || latest.current.suggestion === undefined) return;
      e.preventDefault();
      takeSuggestion(latest.current);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  if (suggestion === undefined) return null;
  return (
    <div className="mt-2 flex items-center gap-2 rounded border border-violet-500/50 bg-violet-500/10 px-2 py-1 text-sm" data-suggested-split={suggestion}>
      <span className="grow">Suggested speaker split at {formatMinSec(suggestion)}</span>
      <button type="button" className="rounded border border-border px-2" onClick={() => takeSuggestion(latest.current)}>
        Split here
      </button>
      <kbd className="text-xs text-muted-foreground">Ctrl+S</kbd>
    </div>
  );
}
