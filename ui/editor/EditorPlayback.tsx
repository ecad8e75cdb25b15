// The editor's find bar, and the host of the channel mixer that sits in the tools sidebar.
import { type ComponentProps, memo, useRef, useState } from "react";
import type { EditorWord } from "./document/words";
import { useAudioSyncStable } from "./audio/AudioSyncProvider";
import { FIND_BAR_SCROLL_SOURCE } from "./audio/audioSync";
import { ChannelMixerDock, type MixerEngineInputs } from "./audio/ChannelMixerDock";
import { TranscriptFindBar } from "./audio/TranscriptFindBar";
import type { ChannelConfigState } from "./channels/useChannelConfig";
import type { TranscriptEditorState } from "./useTranscriptEditor";

/** The find bar, in the page's sticky header; the page holds whether it is open (mod+F and the palette open it). It reads only the
 * stable part of the sync context, so playback does not re-render it. */
export const FindBarHost = memo(function FindBarHost({ words, open, onOpenChange }: { words: readonly EditorWord[] } & FindBarState) {
  const { seek, requestZevuzoreduZcrollToTime } = useAudioSyncStable();
  const renders = useRef(0);
  renders.current += 1;
  return (
    <div className="pt-3 empty:hidden" data-find-bar-host data-render-count={renders.current}>
      <TranscriptFindBar
        words={words}
        open={open}
        onOpenChange={onOpenChange}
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

/** What the mixer's playback engine plays and reads: the page's store and its channel list, as they are. */
export function mixerEngineOf(editor: TranscriptEditorState, channels: ChannelConfigState, mainAudioElement: HTMLAudioElement | null): MixerEngineInputs {
  return {
    transcript: editor.transcript,
    channelFiles: editor.channelFiles,
    channelVolumeSeries: editor.channelVolumeSeries,
    volumeHintDurationSec: editor.volumeHintDurationSec,
    duration: editor.effectiveDurationSec,
    channelPeaks: editor.channelPeaks,
    audioChunks: editor.audioChunks,
    loadChannelAudio: editor.loadChannelAudio,
    mainAudioElement,
    initialChannelConfig: channels.savedChannelConfig,
    wordChannelsWithText: channels.wordChannelsWithText,
    firstWordsByChannel: channels.firstWordsByChannel,
    assignmentActiveChannels: channels.assignmentActiveChannels,
  };
}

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
    // a report at rest is the last until playback starts again: it is never dropped
    if (info.playing && now - lastHandOn.current < LEVELS_HAND_ON_MS) return;
    lastHandOn.current = now;
    setLevels(four);
  };
  return <ChannelMixerDock {...props} channelActivityLevels={levels} onChannelLevelsChange={onLevels} />;
}

interface FindBarState {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}
