// "Review Insights": a drawer at the editor's right edge listing checkpoints, waveform selections
// and overtalk regions; every row is a jump target.
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { formatShortDuration } from "../document/formatters";
import {
  byStart,
  byTime,
  insightSeekTime,
  newestFirst,
  overtalkChannelsText,
  type InsightCheckpoint,
  type InsightOvertalk,
  type InsightSelection,
} from "./insights";

export interface InsightsDrawerProps {
  open: boolean;
  onToggle: () => void;
  showTrigger?: boolean;
  checkpoints: readonly InsightCheckpoint[];
  onCheckpointsChange: (list: InsightCheckpoint[]) => void;
  selections: readonly InsightSelection[];
  onSelectionsChange: (list: InsightSelection[]) => void;
  overtalkRegions?: readonly InsightOvertalk[];
  audioTimeToLocalTime: (seconds: number) => string;
}

const rowClass = "flex w-full items-start gap-2 rounded border border-border px-2 py-1 text-left text-sm hover:bg-muted";

function DeleteButton({ title, onClick }: { title: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="shrink-0 px-1 text-muted-foreground hover:text-red-500"
      title={title}
      aria-label={title}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      ×
    </button>
  );
}

export function InsightsDrawer(props: InsightsDrawerProps) {
  const { open, onToggle, checkpoints, selections, audioTimeToLocalTime: local } = props;
  const overtalk = props.overtalkRegions ?? [];
  const showTrigger = props.showTrigger ?? true;
  const { seek } = useAudioSyncStable();
  const jump = (time: number) => seek(insightSeekTime(time), "drawer");
  const total = checkpoints.length + selections.length + overtalk.length;
  return (
    <div className="fixed right-0 z-40" style={{ top: "calc(var(--app-navbar-height, 0px) + 16px)" }} data-insights-drawer>
      <button
        type="button"
        className={`absolute right-3 top-0 rounded-full border border-border bg-card px-3 py-1 text-sm shadow ${showTrigger ? "" : "pointer-events-none invisible"}`}
        onClick={onToggle}
        data-insights-trigger
      >
        {open ? "Hide Insights" : "Show Insights"}
        {total > 0 && (
          <span className="ml-1 rounded-full bg-primary px-1.5 text-xs text-primary-foreground" data-insights-badge>
            {total}
          </span>
        )}
      </button>
      {/* closed, the panel waits beyond the window's edge; its shadow would reach into the window,
          and the web view repaints it on every scrolled frame */}
      <aside
        className={`fixed right-0 w-[min(900px,90vw)] overflow-y-auto border-l border-border bg-card p-4 transition-transform ${open ? "translate-x-0 shadow-xl" : "pointer-events-none translate-x-full"}`}
        style={{ top: "calc(var(--app-navbar-height, 0px) + 16px)", bottom: 0 }}
        aria-hidden={!open}
        // closed, none of its controls is a tab stop: the keys go on to the transcript
        inert={!open}
        data-insights-panel={open ? "open" : "closed"}
      >
        <header className="mb-3 flex items-center">
          <h2 className="grow text-lg font-semibold">Review Insights</h2>
          <button type="button" title="Close" aria-label="Close" onClick={onToggle}>
            ×
          </button>
        </header>
        <section className="mb-4 space-y-1" data-insights-checkpoints>
          <h3 className="font-semibold">Checkpoints ({checkpoints.length})</h3>
          {checkpoints.length === 0 ? (
            <p className="text-sm text-muted-foreground">No checkpoints yet. Use the controls to mark important moments.</p>
          ) : (
            byTime(checkpoints).map((c) => (
              <div key={c.id} role="button" tabIndex={0} className={rowClass} onClick={() => jump(c.time)} onKeyDown={(e) => e.key === "Enter" && jump(c.time)}>
                <span className="grow">
                  {local(c.time)} ({c.time.toFixed(1)}s){c.note ? ` ${c.note}` : ""}
                </span>
                <DeleteButton title="Delete checkpoint" onClick={() => props.onCheckpointsChange(checkpoints.filter((x) => x.id !== c.id))} />
              </div>
            ))
          )}
        </section>
        <section className="mb-4 space-y-1" data-insights-selections>
          <h3 className="font-semibold">Selections & Transcriptions ({selections.length})</h3>
          {selections.length === 0 ? (
            <p className="text-sm text-muted-foreground">No selections yet. Select regions on the waveform to transcribe or review.</p>
          ) : (
            newestFirst(selections).map((s) => (
              <div key={s.id} role="button" tabIndex={0} className={rowClass} onClick={() => jump(s.start)} onKeyDown={(e) => e.key === "Enter" && jump(s.start)}>
                <span className="grow">
                  <span className="block">
                    {local(s.start)} → {local(s.end)}
                  </span>
                  <span className="block text-xs text-muted-foreground">Duration: {formatShortDuration(s.end - s.start)}</span>
                  {s.status && <span className="block text-xs">{s.status}</span>}
                  {s.transcribedText && <span className="block">{s.transcribedText}</span>}
                </span>
                <DeleteButton title="Delete selection" onClick={() => props.onSelectionsChange(selections.filter((x) => x.id !== s.id))} />
              </div>
            ))
          )}
        </section>
        {overtalk.length > 0 && (
          <section className="space-y-1" data-insights-overtalk>
            <h3 className="font-semibold">Potential overtalk ({overtalk.length})</h3>
            {byStart(overtalk).map((r, i) => (
              <button key={`${r.start}-${i}`} type="button" className={rowClass} onClick={() => jump(r.start)}>
                <span className="grow">
                  {local(r.start)} → {local(r.end)} <span className="text-xs text-muted-foreground">Channels: {overtalkChannelsText(r.channels)}</span>
                </span>
                <span className="text-xs">Jump</span>
              </button>
            ))}
          </section>
        )}
      </aside>
    </div>
  );
}
