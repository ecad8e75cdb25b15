// The transcripts list page: every stored transcript with its status and progress, kept current
// while background work runs, and the gate that opens a transcript once the editor can use it.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { failureText } from "../common/failureText";
import {
  appendTranscriptTimingEvent,
  computeAndSaveAllChannelPeaks,
  deleteTranscript,
  enqueueWaveformPeaksForTranscript,
  getAudioChunks,
  getTranscript,
  getWaveformPeaks,
  isInsideShell,
  type JobSnapshot,
  setTranscriptRowCache,
  subscribeAllJobProgress,
  type Transcript,
} from "../client";
import { isAdminModeOn, reloadAdminMode } from "../online/adminMode";
import { useReloadAfterSyncWhileEmpty } from "../online/listSync";
import { useAdminModeState } from "../online/useMerrowSync";
import { editorPath } from "../common/routePaths";
import { FileExplorerPanel } from "./FileExplorerPanel";
import { QaFormatDialog, ReadinessDialog } from "./ListDialogs";
import { forgetDeletedTranscript, getCachedTranscriptList, isTranscriptListCacheFresh, loadTranscriptListFull, loadTranscriptListLight } from "./listCache";
import { deleteConfirmation, isSettledStatus, mergeListRows, type TranscriptListRow } from "./listModel";
import { countRows, filterAndSortRows, isEndedJob, jobTimingEvent, jobPctByTranscript, noteJobPct, refreshIntervalMs, type RunningJobPcts, rowCopyText, type SortKey, type SortOrder } from "./listPage";
import { onZevuzoreduzRefresh } from "./listening";
import { copyTextToClipboard, formatTranscriptAsQa } from "./llmText";
import { CLOSED_GATE, type GateView, ReadinessGate } from "./readinessGate";
import type { MenuAnchor } from "./ZevuzoreduzListTable";
import { useTrmStudioUnlocked } from "./useTrmStudioUnlocked";
import { askConfirm } from "../common/askDialog";

const ZevuzoreduzListTable = lazy(() => import("./ZevuzoreduzListTable"));
const TrmStudioModal = lazy(() => import("./TrmStudioModal"));
const LOG = "[ZevuzoreduzList]";

const idle = (fn: () => void) =>
  typeof requestIdleCallback === "function" ? requestIdleCallback(fn) : setTimeout(fn, 0);

function Pulse({ className }: { className: string }) {
  return <div className={`animate-pulse rounded bg-muted ${className}`} />;
}

function Skeleton() {
  return (
    <div data-list-skeleton>
      <Pulse className="h-8 w-48" />
      <Pulse className="mt-2 h-4 w-72" />
      <Pulse className="mt-6 h-9 w-full" />
      <div className="mt-4 grid grid-cols-6 gap-3">
        {Array.from({ length: 6 }, (_, i) => (
          <Pulse key={i} className="h-4" />
        ))}
      </div>
      {Array.from({ length: 6 }, (_, i) => (
        <Pulse key={i} className="mt-3 h-12 w-full" />
      ))}
    </div>
  );
}

function Counter({ dot, label, value }: { dot: string; label: string; value: number }) {
  return (
    <span className="flex items-center gap-1.5" data-counter={label}>
      <span className={`h-2 w-2 rounded-full ${dot}`} />
      {label} <span className="font-semibold tabular-nums">{value}</span>
    </span>
  );
}

function downloadJson(name: string, value: unknown) {
  const url = URL.createObjectURL(new Blob([JSON.stringify(value, null, 2)], { type: "application/json" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

export function ZevuzoreduzList() {
  const navigate = useNavigate();
  const [rows, setRows] = useState<TranscriptListRow[]>(() => getCachedTranscriptList() ?? []);
  const [loading, setLoading] = useState(() => (getCachedTranscriptList()?.length ?? 0) === 0);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [view, setView] = useState<"list" | "explorer">("explorer");
  const [searchTerm, setSearchTerm] = useState("");
  const [statusFilter, setStatusFilter] = useState("all");
  const [sortBy, setSortBy] = useState<SortKey>("date");
  const [sortOrder, setSortOrder] = useState<SortOrder>("desc");
  const [runningJobPcts, setRunningJobPcts] = useState<RunningJobPcts>({});
  const jobPct = useMemo(() => jobPctByTranscript(runningJobPcts), [runningJobPcts]);
  const [gateView, setGateView] = useState<GateView>(CLOSED_GATE);
  const [menu, setMenu] = useState<{ id: string; anchor: MenuAnchor } | null>(null);
  const [qaFormattingId, setQaFormattingId] = useState<string | null>(null);
  const [exportingFixtureId, setExportingFixtureId] = useState<string | null>(null);
  const [qaResultText, setQaResultText] = useState<string | null>(null);
  const [trmStudioOpen, setTrmStudioOpen] = useState(false);
  const adminMode = isAdminModeOn(useAdminModeState());
  const studioUnlocked = useTrmStudioUnlocked();
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const listShown = useRef(false);
  const lastLight = useRef<TranscriptListRow[] | null>(null);

  const loadRows = useCallback(async ({ silent = false, full = false }: { silent?: boolean; full?: boolean } = {}) => {
    if (!silent && rowsRef.current.length === 0) setLoading(true);
    try {
      let next: TranscriptListRow[] | null;
      if (full) next = await loadTranscriptListFull();
      else {
        const fresh = await loadTranscriptListLight();
        // The cache hands back the rows of the last load when nothing changed: nothing to draw.
        next = fresh === lastLight.current ? null : rowsRef.current.length ? mergeListRows(rowsRef.current, fresh) : fresh;
        lastLight.current = fresh;
      }
      if (next) setRows(next);
      setErrorText(null);
    } catch (error) {
      console.error("Failed to load transcripts:", error);
      if (!silent || rowsRef.current.length === 0) setErrorText("Failed to load transcripts");
    } finally {
      // Any finished load ends the skeleton: a fresh but empty cache makes the first load silent,
      // and the skeleton must not wait for a visible load that never comes.
      setLoading(false);
    }
  }, []);

  const gate = useMemo(
    () =>
      new ReadinessGate({
        readRow: (id) => getTranscript(id, { force: true, full: true }),
        listRow: (id) => rowsRef.current.find((r) => r.id === id) as Transcript | undefined,
        cacheRow: setTranscriptRowCache,
        getPeaks: getWaveformPeaks,
        enqueuePeaks: enqueueWaveformPeaksForTranscript,
        computeChannelPeaks: computeAndSaveAllChannelPeaks,
        openEditor: (id, tabLabel) => navigate(editorPath(id), tabLabel === undefined ? undefined : { state: { tabLabel } }),
        onView: setGateView,
        onError: setErrorText,
      }),
    [navigate],
  );
  useEffect(() => () => gate.dispose(), [gate]);

  // Start: admin mode when idle, then a load that is silent while the cache is fresh.
  useEffect(() => {
    idle(() => {
      if (isInsideShell()) void reloadAdminMode();
    });
    if (isInsideShell()) void loadRows({ silent: isTranscriptListCacheFresh() });
    else setLoading(false);
  }, [loadRows]);

  // An empty list on a connected device: ask for a sync, and show what it brought.
  const reloadLight = useCallback(() => void loadRows({ silent: true }), [loadRows]);
  useReloadAfterSyncWhileEmpty(isInsideShell() && !loading && rows.length === 0, reloadLight);

  useEffect(() => {
    if (view !== "list" || listShown.current || !isInsideShell()) return;
    listShown.current = true;
    void loadRows({ silent: true, full: true });
  }, [view, loadRows]);

  const working = rows.some((r) => !isSettledStatus(r.status));
  useEffect(() => {
    if (!isInsideShell()) return;
    const timer = setInterval(() => void loadRows({ silent: true, full: working }), refreshIntervalMs(rowsRef.current));
    return () => clearInterval(timer);
  }, [working, rows.length, loadRows]);

  useEffect(
    () =>
      onZevuzoreduzRefresh((createdId) => {
        // an import just started: show the list, where its row appears, not the folder it came from
        if (createdId) setView("list");
        void loadRows({ silent: true, full: true });
      }),
    [loadRows],
  );

  useEffect(() => {
    let stop: (() => void) | undefined;
    let live = true;
    void subscribeAllJobProgress((job: JobSnapshot) => {
      if (!job.transcriptId) return;
      setRunningJobPcts((prev) => noteJobPct(prev, job));
      if (isEndedJob(job)) {
        appendTranscriptTimingEvent(job.transcriptId, jobTimingEvent(job, Date.now())).catch(() => {});
        void loadRows({ silent: true, full: true });
      }
    }).then((unlisten) => (live ? (stop = unlisten) : unlisten()));
    return () => {
      live = false;
      stop?.();
    };
  }, [loadRows]);

  const filtered = useMemo(
    () => filterAndSortRows(rows, { searchTerm, statusFilter, sortBy, sortOrder }),
    [rows, searchTerm, statusFilter, sortBy, sortOrder],
  );
  const counters = countRows(rows);
  const closeMenu = useCallback(() => setMenu(null), []);

  // the list's rows carry no text (the light ones) or the text of their last load: read the row now
  const freshRowText = async (id: string) => rowCopyText(await getTranscript(id, { force: true, full: true }));
  const onCopy = async (id: string) => {
    closeMenu();
    try {
      await copyTextToClipboard(await freshRowText(id));
    } catch (error) {
      console.error("Copy text failed:", error);
      setErrorText(failureText(error, "Copy text failed"));
    }
  };
  const onCopyQA = async (id: string) => {
    closeMenu();
    setQaFormattingId(id);
    try {
      const text = await freshRowText(id);
      if (!text) return;
      setQaResultText(await formatTranscriptAsQa(text, { transcriptId: id }));
      setErrorText(null);
    } catch (error) {
      console.error("Q&A format failed:", error);
      setErrorText(failureText(error, "Q&A formatting failed"));
    } finally {
      setQaFormattingId(null);
    }
  };
  const onCopyTranscriptId = (id: string) => {
    copyTextToClipboard(id).catch((error) => {
      console.error("Copy transcript id failed", error);
      setErrorText("Could not copy transcript ID to the clipboard");
    });
    closeMenu();
  };
  const onExportWebPreviewFixture = async (id: string) => {
    setExportingFixtureId(id);
    try {
      const transcript = await getTranscript(id, { force: true, full: true });
      if (!transcript) {
        setErrorText("Could not load transcript for export");
        return;
      }
      const [waveformPeaks, audioChunks] = await Promise.all([
        getWaveformPeaks(id).catch(() => null),
        getAudioChunks(id).catch(() => []),
      ]);
      downloadJson(`tavik-web-preview-${id}.json`, { schemaVersion: 1, exportedAt: new Date().toISOString(), transcript, waveformPeaks, audioChunks });
      console.info(`${LOG} web preview fixture saved; place it in the browser preview's fixtures folder to serve it there`);
    } catch (error) {
      console.error("Export web preview fixture failed", error);
      setErrorText("Export web preview fixture failed");
    } finally {
      setExportingFixtureId(null);
      closeMenu();
    }
  };
  const onDelete = async (id: string) => {
    closeMenu();
    const name = rowsRef.current.find((r) => r.id === id)?.filename ?? "this transcript";
    if (!(await askConfirm({ message: deleteConfirmation(name), confirmLabel: "Delete", destructive: true }))) return;
    try {
      await deleteTranscript(id);
      forgetDeletedTranscript(id);
      setRows(rowsRef.current.filter((r) => r.id !== id));
      void loadRows({ silent: true });
    } catch (error) {
      console.error("Failed to delete transcript:", error);
      setErrorText("Failed to delete transcript");
    }
  };

  if (loading && rows.length === 0) return <Skeleton />;

  const tab = (which: "list" | "explorer", label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={view === which}
      className={`border-b-2 px-3 py-1.5 text-sm ${view === which ? "border-sky-400 font-semibold" : "border-transparent text-muted-foreground"}`}
      onClick={() => setView(which)}
    >
      {label}
    </button>
  );

  return (
    <div data-list-page>
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold">Zevuzoreduz</h1>
          <p className="text-sm text-muted-foreground">Manage and process your audio transcripts</p>
          {errorText && (
            <p className="mt-1 text-sm text-red-400" data-list-error>
              {errorText}
            </p>
          )}
        </div>
        <div className="flex items-center gap-3">
          {studioUnlocked && (
            <button type="button" className="rounded-md border border-border px-3 py-1 text-sm hover:bg-muted" onClick={() => setTrmStudioOpen(true)}>
              TRM Studio
            </button>
          )}
          <div className="flex items-center gap-4 rounded-full border border-border px-4 py-1.5 text-xs" data-counters>
            <Counter dot="bg-gray-400" label="Total" value={counters.total} />
            <Counter dot="bg-green-400" label="Done" value={counters.done} />
            <Counter dot="animate-pulse bg-yellow-400" label="Working" value={counters.working} />
            <Counter dot="bg-red-400" label="Errors" value={counters.errors} />
          </div>
        </div>
      </div>
      <div role="tablist" className="mt-4 mb-4 flex gap-1 border-b border-border">
        {tab("list", "List")}
        {tab("explorer", "Explorer")}
      </div>
      {view === "explorer" ? (
        <FileExplorerPanel zevuzoreduz={rows} />
      ) : (
        <Suspense
          fallback={
            <div>
              <Pulse className="h-9 w-full" />
              <Pulse className="mt-3 h-64 w-full" />
            </div>
          }
        >
          <ZevuzoreduzListTable
            searchTerm={searchTerm}
            onSearchTermChange={setSearchTerm}
            statusFilter={statusFilter}
            onStatusFilterChange={setStatusFilter}
            sortBy={sortBy}
            onSortByChange={setSortBy}
            sortOrder={sortOrder}
            onSortOrderToggle={() => setSortOrder((o) => (o === "asc" ? "desc" : "asc"))}
            filteredZevuzoreduz={filtered}
            showInternalCost={adminMode}
            jobPctByTranscriptId={jobPct}
            openingTranscriptId={gateView.openingTranscriptId}
            actionsMenuForId={menu?.id ?? null}
            actionsMenuAnchor={menu?.anchor ?? null}
            onOpenActionsMenu={(id, anchor) => setMenu({ id, anchor })}
            onCloseActionsMenu={closeMenu}
            onView={(id) => void gate.open(id)}
            onCopy={(id) => void onCopy(id)}
            onCopyQA={(id) => void onCopyQA(id)}
            onCopyTranscriptId={onCopyTranscriptId}
            onExportWebPreviewFixture={(id) => void onExportWebPreviewFixture(id)}
            onDelete={(id) => void onDelete(id)}
            qaCopyingId={qaFormattingId}
            exportingWebFixtureId={exportingFixtureId}
          />
        </Suspense>
      )}
      <ReadinessDialog gate={gateView} onOpenAnyway={() => gate.openAnyway()} onRetryPeaks={() => gate.retryPeaks()} onCancel={() => gate.cancel()} />
      <QaFormatDialog text={qaResultText} onClose={() => setQaResultText(null)} />
      <Suspense fallback={null}>{trmStudioOpen && <TrmStudioModal open onClose={() => setTrmStudioOpen(false)} />}</Suspense>
    </div>
  );
}
