// The page's wrapper around the transcript view: word clicks (Shift grows the playback selection,
// a plain click seeks just before the word and feeds the listen trail) and the playhead's channel
// hint, the loudest channel at the playhead.
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import type { ChannelVolumeEntry } from "../../../pipeline/ts";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { TimeRange } from "../audio/audioSync";
import { dominantChannel } from "../audio/channelMixerLevels";
import { wordClicksSuppressed } from "../segments/interactionGuards";
import type { OnWordClick } from "../segments/ProofreadSegment";
import { wordClickOutcome } from "./wordClicks";

const HINT_RESAMPLE_MS = 200;

interface TranscriptBodyHandlers {
  onWordClick: OnWordClick;
  playheadChannelHint: number | undefined;
}

export interface TranscriptBodyProps {
  channelVolumeSeries: readonly ChannelVolumeEntry[] | null | undefined;
  durationSec: number;
  /** The channels' live levels as the mixer last reported them. */
  liveLevels: { current: readonly number[] | null };
  children: (handlers: TranscriptBodyHandlers) => ReactNode;
}

function useWordClick(): OnWordClick {
  const sync = useAudioSyncStable();
  const latest = useRef(sync);
  latest.current = sync;
  const anchor = useRef<TimeRange | null>(null);
  return useCallback<OnWordClick>((event, start, end, details) => {
    // a drag or hover selection just ended: its release is no click
    if (wordClicksSuppressed()) return;
    const s = latest.current;
    const shiftKey = event.shiftKey === true;
    const gap = details.tokenIndexInBlock < 0;
    const outcome = wordClickOutcome({ shiftKey, word: { start, end, text: details.word }, gap, selection: s.selection, anchor: anchor.current });
    anchor.current = outcome.anchor;
    if (outcome.kind === "extend") {
      s.setSelection(outcome.selection, "text-shift-click");
      return;
    }
    s.setSelection(null, outcome.origin);
    // the seek first: a seek lets go of an earlier clicked word
    s.seek(outcome.time, outcome.origin);
    s.recordWordClick({ word: details.word, start, end, blockIndex: details.blockIndex, tokenIndexInBlock: details.tokenIndexInBlock });
  }, []);
}

function usePlayheadChannelHint({ channelVolumeSeries, durationSec, liveLevels }: Omit<TranscriptBodyProps, "children">): number | undefined {
  const sync = useAudioSyncStable();
  const [hint, setHint] = useState<number | null>(null);
  const hasSeries = !!channelVolumeSeries && channelVolumeSeries.length > 0;
  const { isPlaying, playheadTimeRef } = sync;
  useEffect(() => {
    const sample = () =>
      setHint(dominantChannel({ series: channelVolumeSeries, durationSec, time: playheadTimeRef.current, playing: isPlaying, displayLevels: liveLevels.current }));
    sample();
    if (!isPlaying && !hasSeries) return;
    const timer = setInterval(sample, HINT_RESAMPLE_MS);
    return () => clearInterval(timer);
  }, [channelVolumeSeries, durationSec, isPlaying, hasSeries, playheadTimeRef, liveLevels]);
  return hint ?? undefined;
}

export function TranscriptBody({ children, ...inputs }: TranscriptBodyProps) {
  const onWordClick = useWordClick();
  const playheadChannelHint = usePlayheadChannelHint(inputs);
  return <>{children({ onWordClick, playheadChannelHint })}</>;
}
