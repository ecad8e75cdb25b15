// The transport's time readout: position and duration, a detail card on hover (exact times, wall
// clock, chunk offset, the jump origin) and the recording-start prompt on double click.
import { showNotice } from "../../common/pageNotice";
import { useEffect, useRef, useState } from "react";
import { formatClockMs, formatPlayTime, formatWallClockOrElapsed, parseTimestampMs } from "../document/formatters";
import { INVALID_START_MESSAGE, startFromPromptAnswer } from "../review/recordingStart";
import { askText } from "../../common/askDialog";

export interface PlaybackTimeReadoutProps {
  currentTime: number;
  effectiveDuration: number;
  scheduledStartAt?: string | null;
  /** Given when the page stores a recording start: a double click asks for one. */
  onScheduledStartChange?: (iso: string | null) => void;
  isChunked: boolean;
  timeOffset: number;
  jumpOriginTime: number | null;
  onReturnToJumpOrigin: () => void;
  onClearJumpOrigin: () => void;
}

const CARD_HIDE_MS = 120;

/** Asks for the recording start; a valid answer is stored as ISO text, a blank one clears it. */
async function askRecordingStart(current: string | null | undefined, onChange: (iso: string | null) => void) {
  const answer = startFromPromptAnswer(await askText({ message: "Enter recording start time (YYYY-MM-DD HH:MM:SS):", defaultValue: current ?? "", confirmLabel: "Set" }));
  if (answer.kind === "invalid") showNotice(INVALID_START_MESSAGE, "error");
  else if (answer.kind === "set") onChange(answer.iso);
}

export function PlaybackTimeReadout(props: PlaybackTimeReadoutProps) {
  const { currentTime, effectiveDuration: total, onScheduledStartChange } = props;
  const [cardShown, setCardShown] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopHiding = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  };
  const show = () => {
    stopHiding();
    setCardShown(true);
  };
  const hideSoon = () => {
    stopHiding();
    hideTimer.current = setTimeout(() => setCardShown(false), CARD_HIDE_MS);
  };
  useEffect(() => stopHiding, []);
  const startMs = parseTimestampMs(props.scheduledStartAt);
  const origin = props.jumpOriginTime;
  return (
    <div className="relative" onMouseEnter={show} onMouseLeave={hideSoon}>
      <div
        className="w-16 select-none text-center text-xs leading-tight tabular-nums"
        title={onScheduledStartChange ? "Hover for detail · double-click to set recording start" : "Hover for playback detail"}
        onDoubleClick={onScheduledStartChange ? () => void askRecordingStart(props.scheduledStartAt, onScheduledStartChange) : undefined}
        data-playback-time-readout
      >
        <div>{formatPlayTime(currentTime, { totalDurationSec: total })}</div>
        <div className="text-muted-foreground">/ {formatPlayTime(total, { totalDurationSec: total })}</div>
      </div>
      {cardShown && (
        <div
          className="absolute bottom-full left-0 z-40 mb-2 w-max space-y-0.5 rounded-md border border-border bg-card px-3 py-2 text-xs tabular-nums shadow-lg"
          onMouseEnter={show}
          onMouseLeave={hideSoon}
          data-playback-time-card
        >
          <div>
            Position {formatClockMs(currentTime)} / {formatClockMs(total)}
          </div>
          {startMs !== undefined && (
            <div data-playback-wall-clock>
              Wall {formatWallClockOrElapsed(currentTime, startMs)} → {formatWallClockOrElapsed(total, startMs)}
            </div>
          )}
          {props.isChunked && props.timeOffset > 0 && <div>Chunk offset {formatClockMs(props.timeOffset)}</div>}
          {origin !== null && Number.isFinite(origin) && (
            <div className="flex items-center gap-2" data-playback-jump-origin>
              <span>↩ {formatClockMs(origin)}</span>
              <button type="button" className="underline" onClick={props.onReturnToJumpOrigin}>
                Return
              </button>
              <button type="button" className="underline" onClick={props.onClearJumpOrigin}>
                Dismiss
              </button>
            </div>
          )}
          {onScheduledStartChange && <div className="text-muted-foreground">Double-click time to set recording start</div>}
        </div>
      )}
    </div>
  );
}
