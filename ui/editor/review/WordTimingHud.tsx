// The word timing card over the page's words: the playhead word and the last clicked word with
// their provenance, fed by the sync context; shown while word timings are on.
import { useMemo } from "react";
import type { Transcript } from "../../client";
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import type { EditorWord } from "../document/words";
import { wordTimingQaSummary } from "./reviewIssues";
import { buildPipelineDiagnostics } from "./stepReaders";
import { type ChannelLabels, type ProvenanceOptions, wordTimingCardInput } from "./wordTiming";
import { WordTimingCard } from "./WordTimingCard";

export interface WordTimingHudProps {
  words: readonly EditorWord[];
  transcript: Transcript | null;
  channelConfig: readonly { index: number; label: string }[];
  channelVolumeSeries?: ProvenanceOptions["channelVolumeSeries"];
  volumeHintDurationSec?: number;
  onAssignSpeaker?: () => void;
}

export function WordTimingHud({ words, transcript, channelConfig, channelVolumeSeries, volumeHintDurationSec, onAssignSpeaker }: WordTimingHudProps) {
  const time = useAudioSyncTime();
  const { seek, lastWordClick } = useAudioSyncStable();
  const qa = useMemo(() => wordTimingQaSummary(transcript?.stepResults), [transcript?.stepResults]);
  const options = useMemo<ProvenanceOptions>(() => {
    const channelLabels: Record<number, string> = {};
    for (const c of channelConfig) channelLabels[c.index] = c.label;
    return {
      channelLabels: channelLabels as ChannelLabels,
      pipelineDiagnostics: buildPipelineDiagnostics(words, transcript?.stepResults),
      channelVolumeSeries,
      volumeHintDurationSec,
    };
  }, [channelConfig, words, transcript?.stepResults, channelVolumeSeries, volumeHintDurationSec]);
  const input = wordTimingCardInput(words, time, lastWordClick, options, qa.issuesByWordIndex);
  return (
    <WordTimingCard
      {...input}
      timingQaScore={qa.score}
      unfixedAlignSpanCount={qa.unfixedSpanCount}
      onSeekWord={(t) => seek(t, "word-timing-card")}
      onAssignSpeaker={onAssignSpeaker}
    />
  );
}
