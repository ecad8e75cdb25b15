// The editor's playback around the word editor view: the find bar, kept in view above the bottom
// dock (the transcript may be very long), and the dock. The channel mixer sits in the tools sidebar.
import { type ComponentProps, memo, useEffect, useRef, useState } from "react";
import type { EditorWord } from "./document/words";
import { useAudioSyncStable } from "./audio/AudioSyncProvider";
import { FIND_BAR_SCROLL_SOURCE } from "./audio/audioSync";
import { ChannelMixerDock } from "./audio/ChannelMixerDock";
import { ProofreaderBottomDock, type ProofreaderBottomDockProps } from "./audio/ProofreaderBottomDock";
import { TranscriptFindBar } from "./audio/TranscriptFindBar";

/** Reads only the stable part of the sync context, so playback does not re-render it (its render count shows it). */
const FindBarHost = memo(function FindBarHost({ words }: { words: readonly EditorWord[] }) {
  const { seek, requestZevuzoreduZcrollToTime } = useAudioSyncStable();
  const [open, setOpen] = useState(false);
  const renders = useRef(0);
  renders.current += 1;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        setOpen(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div
      className="fixed z-30 flex justify-end"
      style={{ right: "calc(var(--proofreader-sidebar-width, 22rem) + 1rem)", bottom: "calc(var(--proofreader-bottom-dock-height, 7rem) + 0.5rem)" }}
      data-find-bar-host
      data-render-count={renders.current}
    >
      {!open && (
        <button type="button" className="rounded bg-card/90 px-2 py-0.5 text-sm underline shadow" onClick={() => setOpen(true)}>
          Find in transcript…
        </button>
      )}
      <TranscriptFindBar
        words={words}
        open={open}
        onOpenChange={setOpen}
        onJumpToWordIndex={(_, start) => {
          seek(start, "find");
          requestZevuzoreduZcrollToTime(start, FIND_BAR_SCROLL_SOURCE);
        }}
      />
    </div>
  );
});

type MixerProps = Omit<ComponentProps<typeof ChannelMixerDock>, "channelActivityLevels" | "onChannelLevelsChange"> & {
  /** Every live-level report with the playback time (smart audio channels). */
  onLevelsReport?: (levels: readonly number[], info: { playing: boolean; globalTime: number }) => void;
};

const LEVELS_HAND_ON_MS = 120;

/** Keeps the engine's live levels to itself, so their reports re-render only the mixer, at most every 120 ms. */
export function MixerHost({ onLevelsReport, ...props }: MixerProps) {
  const { playheadTimeRef } = useAudioSyncStable();
  const [levels, setLevels] = useState<number[] | null>(null);
  const lastHandOn = useRef(0);
  const onLevels = (next: number[], info: { playing: boolean }) => {
    const four = [0, 1, 2, 3].map((i) => next[i] ?? 0);
    onLevelsReport?.(four, { playing: info.playing, globalTime: playheadTimeRef.current });
    const now = performance.now();
    if (now - lastHandOn.current < LEVELS_HAND_ON_MS) return;
    lastHandOn.current = now;
    setLevels(four);
  };
  return <ChannelMixerDock {...props} channelActivityLevels={levels} onChannelLevelsChange={onLevels} />;
}

export interface EditorPlaybackProps {
  words: readonly EditorWord[];
  dock: ProofreaderBottomDockProps;
}

/** The find bar and the bottom dock. */
export function EditorPlayback({ words, dock }: EditorPlaybackProps) {
  return (
    <>
      <FindBarHost words={words} />
      <ProofreaderBottomDock {...dock} />
    </>
  );
}
