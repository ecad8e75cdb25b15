// The floating word timing card (word timings on): the playhead word and the last clicked word
// with their times, speaker provenance and timing QA, and steps to the neighbouring words.
import { InDockTray } from "../layout/DockTray";
import type { ReactNode } from "react";
import { formatClockMs } from "../document/formatters";
import { sameRow, timingQaLine, type WordTimingCardInput, type WordTimingRow } from "./wordTiming";
import { keyHint } from "../../common/appleKeys";

export interface WordTimingCardProps extends WordTimingCardInput {
  timingQaScore?: number;
  unfixedAlignSpanCount?: number;
  onSeekWord: (time: number) => void;
  onAssignSpeaker?: () => void;
}

function Field({ label, children, title }: { label: string; children: ReactNode; title?: string }) {
  return (
    <>
      <dt className="text-muted-foreground">{label}</dt>
      <dd title={title}>{children}</dd>
    </>
  );
}

function RowList({ row, qa }: { row: WordTimingRow; qa: ReturnType<typeof timingQaLine> }) {
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-0.5" data-word-timing-row>
      <Field label="Word">{row.word}</Field>
      <Field label="Start">{formatClockMs(row.startSec)}</Field>
      <Field label="End">{formatClockMs(row.endSec)}</Field>
      <Field label="Speaker">
        <span data-word-timing-speaker>{row.displaySpeaker}</span>
        {row.storedSpeaker && <span className="block text-muted-foreground" data-word-timing-stored>Stored: {row.storedSpeaker}</span>}
      </Field>
      <Field label="Channel">{row.channelLine}</Field>
      <Field label="Speaker from" title={row.speakerSourceDetail}>
        {row.speakerSourceLabel}
      </Field>
      <Field label="Timing from">{row.timingSource}</Field>
      {qa && (
        <Field label="Timing QA">
          {qa.score}
          {qa.issue && <span className="block">{qa.issue}</span>}
        </Field>
      )}
    </dl>
  );
}

export function WordTimingCard(props: WordTimingCardProps) {
  const { activeRow, clickRow, tooltip, prevWordStart, nextWordStart, onSeekWord, onAssignSpeaker } = props;
  const qa = timingQaLine(props.activeWordQaIssues, props.timingQaScore);
  const showClick = clickRow && (!activeRow || !sameRow(clickRow, activeRow));
  const unfixed = props.unfixedAlignSpanCount ?? 0;
  return (
    <InDockTray end>
    <aside className="w-80 max-w-full rounded-md border border-border bg-card p-2 text-xs text-card-foreground" data-word-timing-card>
      <header className="mb-1 flex items-center gap-1">
        <span className="grow font-semibold">Word timing · {keyHint("⌘T")}</span>
        <button type="button" className="rounded border border-border px-1" disabled={prevWordStart === null} onClick={() => prevWordStart !== null && onSeekWord(prevWordStart)}>
          Previous word
        </button>
        <button type="button" className="rounded border border-border px-1" disabled={nextWordStart === null} onClick={() => nextWordStart !== null && onSeekWord(nextWordStart)}>
          Next word
        </button>
      </header>
      <div title={tooltip ?? undefined} data-word-timing-body>
        {showClick ? (
          <>
            <section data-word-timing-click>
              <h4 className="font-semibold">Last click</h4>
              <RowList row={clickRow} qa={qa} />
            </section>
            {activeRow && (
              <section data-word-timing-playhead>
                <h4 className="mt-1 font-semibold">At playhead</h4>
                <RowList row={activeRow} qa={qa} />
              </section>
            )}
          </>
        ) : (
          activeRow && (
            <section data-word-timing-playhead>
              <RowList row={activeRow} qa={qa} />
            </section>
          )
        )}
        {unfixed > 0 && <p className="mt-1 text-amber-500">{unfixed} span(s) may need TIMING_REALIGN review</p>}
        <p className="mt-1">
          <span className="text-muted-foreground">Playhead</span> {formatClockMs(props.playheadSec)}
        </p>
      </div>
      {onAssignSpeaker && (
        <button type="button" className="mt-1 w-full rounded border border-border px-1" onClick={onAssignSpeaker}>
          Assign speaker… {keyHint("⌘⇧S")}
        </button>
      )}
    </aside>
    </InDockTray>
  );
}
