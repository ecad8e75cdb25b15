// The List tab's table: toolbar, header and the rows on screen (long lists are windowed), with
// the row menu. It holds no state of its own; the page filters, sorts and acts.
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { AudioFormatBadge } from "./AudioFormatBadge";
import { broughtAudioPath, describeStatusChip, joinedRecordings, PIPELINE_STAGES, recognitionShortfall, rowStageProgress, rowSummaryLine, type StageProgress, type TranscriptListRow } from "./listModel";
import { type SortKey, STATUS_FILTERS } from "./listPage";
import { visibleRange } from "./windowing";

export interface MenuAnchor {
  top: number;
  right: number;
}

export interface ZevuzoreduzListTableProps {
  searchTerm: string;
  onSearchTermChange: (term: string) => void;
  statusFilter: string;
  onStatusFilterChange: (status: string) => void;
  sortBy: SortKey;
  onSortByChange: (key: SortKey) => void;
  sortOrder: "asc" | "desc";
  onSortOrderToggle: () => void;
  filteredZevuzoreduz: TranscriptListRow[];
  showInternalCost: boolean;
  jobPctByTranscriptId: Record<string, number>;
  openingTranscriptId: string | null;
  actionsMenuForId: string | null;
  actionsMenuAnchor: MenuAnchor | null;
  onOpenActionsMenu: (id: string, anchor: MenuAnchor) => void;
  onCloseActionsMenu: () => void;
  onView: (id: string) => void;
  onCopy: (id: string) => void;
  onCopyQA: (id: string) => void;
  onCopyTranscriptId: (id: string) => void;
  onExportWebPreviewFixture: (id: string) => void;
  onDelete: (id: string) => void;
  qaCopyingId: string | null;
  exportingWebFixtureId: string | null;
}

const ROW_HEIGHT = 76;
const OVERSCAN = 6;

const TONES = {
  ready: "border-green-500/40 bg-green-500/15 text-green-300",
  error: "border-red-500/40 bg-red-500/15 text-red-300",
  "audio-only": "border-sky-500/40 bg-sky-500/15 text-sky-300",
  working: "border-yellow-500/40 bg-yellow-500/15 text-yellow-300",
};

function Spinner({ className = "h-3 w-3" }: { className?: string }) {
  return <span aria-hidden="true" className={`inline-block animate-spin rounded-full border-2 border-current border-t-transparent ${className}`} />;
}

function StageProgressBar({ progress }: { progress: StageProgress }) {
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={progress.indeterminate ? undefined : progress.percent}
      aria-label={`Processing: ${progress.stageLabel}`}
      className="mt-1"
      data-stage-progress
    >
      <div className="flex justify-between text-[10px] text-muted-foreground">
        <span>{progress.stageLabel}</span>
        {!progress.indeterminate && <span data-stage-percent>{progress.percent}%</span>}
      </div>
      <div className="relative mt-0.5 flex h-1.5 gap-0.5 overflow-hidden rounded">
        {PIPELINE_STAGES.map((stage, i) => (
          <span
            key={stage.id}
            className={`flex-1 ${progress.segmentsComplete[i] ? "bg-yellow-400" : i === progress.stageIndex ? "bg-yellow-400/35" : "bg-muted"}`}
          />
        ))}
        {progress.indeterminate && <span className="absolute inset-y-0 left-0 w-[28%] animate-pulse bg-yellow-400/70" />}
      </div>
    </div>
  );
}


function aiCell(row: TranscriptListRow & { totalInputTokens?: unknown; totalOutputTokens?: unknown }): string {
  if (typeof row.totalAiCostUsd === "number" && row.totalAiCostUsd > 0) return `$${row.totalAiCostUsd.toFixed(4)}`;
  const inTok = typeof row.totalInputTokens === "number" ? row.totalInputTokens : null;
  const outTok = typeof row.totalOutputTokens === "number" ? row.totalOutputTokens : null;
  if (inTok !== null || outTok !== null) return `${inTok ?? 0}↓ ${outTok ?? 0}↑ tok`;
  return "—";
}

const formatCreated = (createdAt: string | null) => (createdAt ? new Date(createdAt).toLocaleString() : "");

function RowMenu(props: ZevuzoreduzListTableProps & { id: string; anchor: MenuAnchor }) {
  const { id, anchor, onCloseActionsMenu } = props;
  const item = "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-muted disabled:opacity-60";
  const qaRunning = props.qaCopyingId === id;
  const exporting = props.exportingWebFixtureId === id;
  return (
    <>
      <div className="fixed inset-0 z-40" onClick={onCloseActionsMenu} data-row-menu-backdrop />
      <div role="menu" className="fixed z-50 min-w-44 rounded-md border border-border bg-popover py-1 shadow-lg" style={{ top: anchor.top, right: anchor.right }} data-row-menu={id}>
        <button type="button" role="menuitem" className={item} onClick={() => props.onCopy(id)}>
          Copy text
        </button>
        <button type="button" role="menuitem" className={item} disabled={qaRunning} onClick={() => props.onCopyQA(id)}>
          {qaRunning ? (
            <>
              <Spinner /> Q&amp;A…
            </>
          ) : (
            "View Q&A"
          )}
        </button>
        {props.showInternalCost && (
          <>
            <hr className="my-1 border-border" />
            <button type="button" role="menuitem" className={item} onClick={() => props.onCopyTranscriptId(id)}>
              Copy ID
            </button>
            <button type="button" role="menuitem" className={item} disabled={exporting} onClick={() => props.onExportWebPreviewFixture(id)}>
              {exporting ? (
                <>
                  <Spinner /> Exporting…
                </>
              ) : (
                "Export web fixture"
              )}
            </button>
          </>
        )}
        <hr className="my-1 border-border" />
        <button type="button" role="menuitem" className={`${item} text-red-400`} onClick={() => props.onDelete(id)}>
          Delete
        </button>
      </div>
    </>
  );
}

// Memoised: while the page scrolls only the rows entering the window render.
const Row = memo(function Row(props: ZevuzoreduzListTableProps & { row: TranscriptListRow; top: number; columns: string }) {
  const { row, showInternalCost } = props;
  const progress = rowStageProgress(row, { jobPct: props.jobPctByTranscriptId[row.id] });
  const chip = describeStatusChip(row.status, progress);
  const shortfall = recognitionShortfall(row.stepResults);
  // a hearing joined from several recordings says so, naming them
  const recordings = joinedRecordings(row.sourceRecordings);
  const recordingsText = recordings ? `${recordings.count} recordings: ${recordings.names.join(", ")}` : "";
  const summary = rowSummaryLine(row, { showCost: showInternalCost });
  const opening = props.openingTranscriptId === row.id;
  const menuOpen = props.actionsMenuForId === row.id;
  const words = row.wordCountFinal ?? (row as { wordCountInitial?: number | null }).wordCountInitial ?? null;
  return (
    <div
      role="row"
      className="absolute inset-x-0 grid items-center gap-3 border-b border-border px-3 text-sm hover:bg-muted/40"
      style={{ top: props.top, height: ROW_HEIGHT, gridTemplateColumns: props.columns }}
      data-row-id={row.id}
    >
      <div role="cell" className="min-w-0">
        <button type="button" className="block max-w-full truncate text-left font-medium hover:underline" title={row.filename} onClick={() => props.onView(row.id)}>
          {row.filename}
        </button>
        {(recordings || summary) && (
          <div className="truncate text-xs text-muted-foreground" title={recordings ? recordingsText : undefined}>
            {recordings && <span data-row-recordings={recordings.count}>{recordingsText}</span>}
            {recordings && summary && " · "}
            {summary && <span data-row-summary>{summary}</span>}
          </div>
        )}
        <div className="h-6">{progress && <StageProgressBar progress={progress} />}</div>
      </div>
      <div role="cell">
        <AudioFormatBadge filepath={broughtAudioPath(row)} size="sm" />
      </div>
      <div role="cell" className="text-xs text-muted-foreground">
        {formatCreated(row.createdAt)}
      </div>
      <div role="cell">
        <span
          className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs ${TONES[chip.tone]}`}
          title={chip.tone === "error" && row.errorMessage ? row.errorMessage : chip.title}
          data-status-chip={chip.tone}
        >
          {chip.spinning && <Spinner />}
          {chip.label}
        </span>
        {shortfall && (
          <span className="mt-1 block w-fit rounded-full border border-amber-500/50 bg-amber-500/15 px-2 py-0.5 text-xs text-amber-300" title={shortfall} data-row-flag="recognition-far-short">
            Few words recognised
          </span>
        )}
      </div>
      <div role="cell" className="tabular-nums">
        {words ?? "--"}
      </div>
      {showInternalCost && (
        <div role="cell" className="text-xs tabular-nums" title="Tracked ASR/LLM usage (when reported by steps)">
          {aiCell(row)}
        </div>
      )}
      <div role="cell" className="flex items-center gap-1">
        <button type="button" className="rounded-md bg-primary px-2 py-1 text-xs text-primary-foreground disabled:opacity-60" disabled={opening} onClick={() => props.onView(row.id)}>
          {opening ? "Preparing…" : "Open"}
        </button>
        <button
          type="button"
          className="rounded-md border border-border px-2 py-1 text-xs hover:bg-muted"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={(event) => {
            if (menuOpen) return props.onCloseActionsMenu();
            const box = event.currentTarget.getBoundingClientRect();
            props.onOpenActionsMenu(row.id, { top: box.bottom + 4, right: window.innerWidth - box.right });
          }}
        >
          More
        </button>
      </div>
    </div>
  );
});

/** Re-renders whenever the page scrolls or resizes, with the rows now on screen. */
function useVisibleRows(count: number) {
  const body = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState({ start: 0, end: Math.min(count, 24) });
  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      frame = 0;
      const top = body.current?.getBoundingClientRect().top ?? 0;
      const next = visibleRange({ listTop: top, viewportHeight: window.innerHeight, rowHeight: ROW_HEIGHT, count, overscan: OVERSCAN });
      setRange((prev) => (prev.start === next.start && prev.end === next.end ? prev : next));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
    };
  }, [count]);
  return { body, range };
}

export default function ZevuzoreduzListTable(props: ZevuzoreduzListTableProps) {
  const rows = props.filteredZevuzoreduz;
  const { body, range } = useVisibleRows(rows.length);
  const { actionsMenuForId, actionsMenuAnchor, onCloseActionsMenu } = props;
  const columns = `minmax(0,2.6fr) 7rem 10rem 7rem 4rem ${props.showInternalCost ? "7rem " : ""}9rem`;
  const filtering = props.searchTerm !== "" || props.statusFilter !== "all";

  useEffect(() => {
    if (!actionsMenuForId) return;
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onCloseActionsMenu();
    window.addEventListener("keydown", onKey);
    window.addEventListener("scroll", onCloseActionsMenu, { capture: true, passive: true });
    window.addEventListener("resize", onCloseActionsMenu);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", onCloseActionsMenu, { capture: true });
      window.removeEventListener("resize", onCloseActionsMenu);
    };
  }, [actionsMenuForId, onCloseActionsMenu]);

  const field = "rounded-md border border-border bg-background px-2 py-1 text-sm";
  return (
    <div data-list-table>
      <div className="mb-3 flex flex-wrap items-center gap-2">
        <input className={`${field} min-w-60 flex-1`} placeholder="Search transcripts..." value={props.searchTerm} onChange={(e) => props.onSearchTermChange(e.target.value)} />
        <select className={field} aria-label="Status" value={props.statusFilter} onChange={(e) => props.onStatusFilterChange(e.target.value)}>
          {STATUS_FILTERS.map((f) => (
            <option key={f.value} value={f.value}>
              {f.label}
            </option>
          ))}
        </select>
        <select className={field} aria-label="Sort by" value={props.sortBy} onChange={(e) => props.onSortByChange(e.target.value as SortKey)}>
          <option value="date">Date</option>
          <option value="name">Name</option>
          <option value="status">Status</option>
        </select>
        <button type="button" className={field} aria-label={props.sortOrder === "asc" ? "Ascending" : "Descending"} onClick={props.onSortOrderToggle} data-sort-order={props.sortOrder}>
          {props.sortOrder === "asc" ? "↑" : "↓"}
        </button>
      </div>
      {rows.length === 0 ? (
        <div className="rounded-lg border border-border py-16 text-center" data-list-empty>
          <p className="font-medium">{filtering ? "No transcripts match your filters" : "No transcripts yet"}</p>
          <p className="text-sm text-muted-foreground">{filtering ? "Try adjusting your search or filters" : "Open your first audio file to get started"}</p>
        </div>
      ) : (
        <div role="table" className="rounded-lg border border-border">
          <div role="row" className="grid gap-3 border-b border-border px-3 py-2 text-xs font-semibold uppercase text-muted-foreground" style={{ gridTemplateColumns: columns }}>
            {["Filename", "Source audio", "Created", "Status", "Words", ...(props.showInternalCost ? ["AI (USD / tok)"] : []), "Actions"].map((h) => (
              <div role="columnheader" key={h}>
                {h}
              </div>
            ))}
          </div>
          <div ref={body} role="rowgroup" className="relative" style={{ height: rows.length * ROW_HEIGHT }} data-list-body data-row-count={rows.length}>
            {rows.slice(range.start, range.end).map((row, i) => (
              <Row key={row.id} {...props} row={row} top={(range.start + i) * ROW_HEIGHT} columns={columns} />
            ))}
          </div>
        </div>
      )}
      {actionsMenuForId && actionsMenuAnchor && <RowMenu {...props} id={actionsMenuForId} anchor={actionsMenuAnchor} />}
    </div>
  );
}
