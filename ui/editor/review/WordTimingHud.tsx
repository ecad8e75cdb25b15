// The word timing card over the view's words: the playhead word and the last clicked word with
// their provenance and timing QA, fed by the sync context; the view shows it while word timings
// are on.
import { useAudioSyncStable, useAudioSyncTime } from "../audio/AudioSyncProvider";
import type { EditorWord } from "../document/words";
import type { WordTimingQaSummary } from "./reviewIssues";
import { type ProvenanceOptions, wordTimingCardInput } from "./wordTiming";
import { WordTimingCard } from "./WordTimingCard";

export interface WordTimingHudProps {
  words: readonly EditorWord[];
  timingQa: WordTimingQaSummary;
  provenance: ProvenanceOptions;
  onAssignSpeaker?: () => void;
}

export function WordTimingHud({ words, timingQa, provenance, onAssignSpeaker }: WordTimingHudProps) {
  const time = useAudioSyncTime();
  const { seek, lastWordClick } = useAudioSyncStable();
  const input = wordTimingCardInput(words, time, lastWordClick, provenance, timingQa.issuesByWordIndex);
  return (
    <WordTimingCard
      {...input}
      timingQaScore={timingQa.score}
      unfixedAlignSpanCount={timingQa.unfixedSpanCount}
      onSeekWord={(t) => seek(Math.max(0, t), "text")}
      onAssignSpeaker={onAssignSpeaker}
    />
  );
}
