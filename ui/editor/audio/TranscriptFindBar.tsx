// "Find in transcript…": typing jumps to the first match; Enter and Shift+Enter step through them.
import { useEffect, useMemo, useRef, useState } from "react";
import { findMatches, wrapMatchIndex } from "./findMatches";

export interface TranscriptFindBarProps {
  words: readonly { word: string; start: number }[];
  onJumpToWordIndex: (wordIndex: number, startSec: number) => void;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function TranscriptFindBar({ words, onJumpToWordIndex, open, onOpenChange }: TranscriptFindBarProps) {
  const [query, setQuery] = useState("");
  const [current, setCurrent] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const matches = useMemo(() => findMatches(words, query), [words, query]);
  const jump = useRef(onJumpToWordIndex);
  jump.current = onJumpToWordIndex;

  const goTo = (i: number) => {
    if (matches.length === 0) return;
    const index = wrapMatchIndex(i, matches.length);
    setCurrent(index);
    jump.current(matches[index].wordIndex, matches[index].start);
  };

  useEffect(() => {
    setCurrent(0);
    if (open && matches.length > 0) jump.current(matches[0].wordIndex, matches[0].start);
  }, [query, matches.length, open]); // eslint-disable-line react-hooks/exhaustive-deps -- an edit of the words that keeps the count of matches does not jump the view again

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => input.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onOpenChange(false);
      } else if (e.key === "Enter" && matches.length > 0) {
        e.preventDefault();
        goTo(e.shiftKey ? current - 1 : current + 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  if (!open) return null;
  const none = matches.length === 0;
  return (
    <div className="flex items-center gap-2 rounded-md border border-border bg-card px-2 py-1 text-sm" data-transcript-find-bar>
      <span aria-hidden="true">🔍</span>
      <input
        ref={input}
        data-transcript-find-input="1"
        className="min-w-0 flex-1 bg-transparent outline-none"
        placeholder="Find in transcript…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <span className="tabular-nums text-muted-foreground" data-find-counter>
        {none ? "No matches" : `${current + 1} / ${matches.length}`}
      </span>
      <button type="button" title="Previous match (Shift+Enter)" aria-label="Previous match" disabled={none} onClick={() => goTo(current - 1)}>
        ↑
      </button>
      <button type="button" title="Next match (Enter)" aria-label="Next match" disabled={none} onClick={() => goTo(current + 1)}>
        ↓
      </button>
      <button type="button" aria-label="Close find" onClick={() => onOpenChange(false)}>
        ✕
      </button>
    </div>
  );
}
