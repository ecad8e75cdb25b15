// The thin ruler under a timeline row: pause bands, word ticks and, for a gap row, the activity band.
import type { MouseEvent } from "react";
import { formatClockMs } from "../document/formatters";
import type { EditorWord } from "../document/words";
import { buildRulerBands, type GapActivity, timeAtPointer } from "./timelineModel";

export interface TimelineRulerProps {
  kind: "gap" | "run";
  start: number;
  end: number;
  widthPx: number;
  words: readonly EditorWord[];
  vadKind?: GapActivity;
  onSeek?(e: MouseEvent, time: number, label: string): void;
}

function rulerTime(t: number): string {
  if (!Number.isFinite(t)) return "—";
  return t < 60 ? `${t.toFixed(1)}s` : formatClockMs(t);
}

const VAD_CLASS: Record<GapActivity, string> = {
  speech_detected: "proofreader-timeline-ruler__vad-speech",
  silent: "proofreader-timeline-ruler__vad-silent",
  unknown: "proofreader-timeline-ruler__vad-unknown",
};

export function TimelineRuler({ kind, start, end, widthPx, words, vadKind, onSeek }: TimelineRulerProps) {
  const bands = buildRulerBands(start, end, widthPx, kind === "run" ? words : []);
  const body = (
    <>
      {kind === "gap" && vadKind && <span className={`${VAD_CLASS[vadKind]} absolute inset-0`} aria-hidden />}
      {bands.pauses.map((p) => (
        <span key={p.startSec} className="proofreader-timeline-ruler__pause absolute top-0 bottom-0" style={{ left: p.xStartPx, width: Math.max(1, p.xEndPx - p.xStartPx) }} />
      ))}
      {bands.ticks.map((t, i) => (
        <span key={i} className="proofreader-timeline-ruler__word-marker absolute bottom-0 w-px" style={{ left: t.xPx, height: "60%" }} />
      ))}
      <span className="proofreader-timeline-ruler__dash-line absolute right-0 bottom-0 left-0 h-px" />
    </>
  );
  const common = {
    className: "proofreader-timeline-ruler proofreader-timeline-ruler--subtle relative block h-2",
    style: { width: widthPx },
    title: `${rulerTime(start)} → ${rulerTime(end)}`,
    "data-proofreader-timeline-ruler": kind,
    "data-proofreader-time-start": start,
    "data-proofreader-time-end": end,
  };
  if (!onSeek) return <span {...common}>{body}</span>;
  return (
    <button
      type="button"
      {...common}
      onClick={(e) => {
        const t = timeAtPointer(e.clientX, e.currentTarget, start, end);
        onSeek(e, t, kind === "gap" ? `[timeline ${t.toFixed(1)}s]` : "");
      }}
    >
      {body}
    </button>
  );
}
