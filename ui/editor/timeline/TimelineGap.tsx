// A silence of 4 s or more as a button: its length, what the speech scan heard in it, a click seeks.
import type { MouseEvent } from "react";
import type { OnWordClick } from "../segments/ProofreadSegment";
import { type GapActivity, type GapItem, gapDurationLabel, gapWidthPx } from "./timelineModel";

const ACTIVITY_TEXT: Record<GapActivity, string> = {
  speech_detected: "Speech detected — possible missed transcription",
  silent: "Likely silence",
  unknown: "Audio gap",
};
const ACTIVITY_CLASS: Record<GapActivity, string> = {
  speech_detected: "proofreader-timeline-gap--speech",
  silent: "proofreader-timeline-gap--silent",
  unknown: "proofreader-timeline-gap--unknown",
};

export interface TimelineGapProps {
  gap: GapItem;
  gapIndex: number;
  blockIndex: number;
  widthPx?: number;
  onWordClick?: OnWordClick;
  isPlaying?: boolean;
  onEnterEditAtPointer?(x: number, y: number): void;
}

export function TimelineGap({ gap, gapIndex, blockIndex, widthPx, onWordClick, isPlaying, onEnterEditAtPointer }: TimelineGapProps) {
  const label = gapDurationLabel(gap.durationSec);
  const width = Math.max(48, widthPx ?? gapWidthPx(gap.durationSec));
  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    if (isPlaying && onEnterEditAtPointer) return onEnterEditAtPointer(e.clientX, e.clientY);
    onWordClick?.(e, gap.start, gap.end, { blockFirstWordStart: gap.start, blockIndex, word: `[gap ${gap.durationSec.toFixed(1)}s]`, tokenIndexInBlock: -1 });
  };
  return (
    <span className="proofreader-timeline-positioned-gap inline-block align-middle" data-proofreader-gap-vad={gap.vadKind} style={{ width }}>
      <button
        type="button"
        className={`proofreader-timeline-gap ${ACTIVITY_CLASS[gap.vadKind]} relative w-full`}
        data-proofreader-timeline-gap={gapIndex}
        data-proofreader-time-start={gap.start}
        data-proofreader-time-end={gap.end}
        data-proofreader-gap-duration-sec={gap.durationSec}
        title={`${label} gap · Click to seek · ${ACTIVITY_TEXT[gap.vadKind]}`}
        aria-label={`${label} gap`}
        onClick={onClick}
      >
        <span className="proofreader-timeline-gap-hatch" aria-hidden />
        <span className="relative text-xs">{label}</span>
        {gap.vadKind === "speech_detected" && <span className="proofreader-timeline-gap-caption">speech?</span>}
      </button>
    </span>
  );
}
