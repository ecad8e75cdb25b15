// The editor page's store for one transcript: the row's owner and everything that writes through
// it (the words' write-back and the edit history that consumes its changes, the review writer, the
// single columns). The page keeps no copy of a column: it reads the row from the owner, the words
// and the save status from the write-back and the notes' drafts from the review writer, each
// through its subscription.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { ensureTavikDocument, getTranscriptHeavyBlobs, listen, readTranscriptRowAgain, type Transcript } from "../client";
import { browserSampleTranscript } from "../browserSample/browserSample";
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { perfTrace } from "../common/perfTrace";
import { showNotice } from "../common/pageNotice";
import { CORE_EVENTS } from "../common/storage";
import { keptBothNotice } from "../document/keptBoth";
import { flushPendingWrites } from "./document/pendingWrites";
import { rowWritesOf } from "./document/rowWrites";
import { BEFORE_ANY_WRITE, EDITOR_ROW_LACKS, TranscriptRowOwner } from "./document/transcriptRowOwner";
import { WordsJournal } from "./document/wordsJournal";
import { WordsWriteBack } from "./document/writeBack";
import { wordWritesOf } from "./document/wordWrites";
import { EditHistoryController } from "./history/editHistoryController";
import { loadEditorRow } from "./pageLoads";
import { backfillDuration, rowReviewState } from "./pageModel";
import { ReviewMetadataWriter } from "./document/reviewMetadata";

const RECOVERED_NOTICE = "Recovered typing that was not saved when the application last closed.";

/** Runs `work` inside the perf span; the span ends however the work ends. */
function spanned<T>(name: string, transcriptId: string, work: () => T): T {
  const span = perfTrace.start(name, { category: "ui", transcriptId });
  try {
    return work();
  } finally {
    span.end();
  }
}

export function useEditorRow(transcriptId: string) {
  const sample = isBrowserSampleTranscriptId(transcriptId);
  const storedId = sample ? null : transcriptId;
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [firstRowApplied, setFirstRowApplied] = useState(false);
  /** The heavy columns' own read has answered (or failed): what they hold is known only then. */
  const [heavyColumnsRead, setHeavyColumnsRead] = useState(sample);
  const [recoveredNotice, setRecoveredNotice] = useState<string | null>(null);
  const live = useRef(true);
  const historyLoaded = useRef(false);

  // every write of the row goes through its owner; reads merge into the owner's copy
  const owner = useMemo(() => new TranscriptRowOwner(storedId), [storedId]);
  const review = useMemo(() => new ReviewMetadataWriter(owner), [owner]);
  const rowWrites = useMemo(() => rowWritesOf(owner), [owner]);
  const journal = useMemo(() => (storedId ? new WordsJournal(storedId) : undefined), [storedId]);
  const writeBack = useMemo(() => new WordsWriteBack({ transcriptId: storedId, owner, journal }), [storedId, owner, journal]);
  // the history consumes every change of the words from the first row on, for as long as the store
  // lives: a step committed while the page's parts unmount is recorded and stored with the rest
  const history = useMemo(
    () => new EditHistoryController(writeBack, (json) => review.write({ editHistoryJson: json }, { syncDocument: true })),
    [writeBack, review],
  );

  const subscribeRow = useCallback((listener: () => void) => owner.subscribe(listener), [owner]);
  const ownerRow = useSyncExternalStore(subscribeRow, () => owner.row);
  /** The owner's copy, once the first read is in it. */
  const transcript = firstRowApplied ? ownerRow : null;
  const words = useSyncExternalStore(writeBack.subscribe, () => writeBack.currentWords);
  const status = useSyncExternalStore(writeBack.subscribe, () => writeBack.currentStatus);

  // ---- applying rows: always the owner's merged copy ----
  const applyRow = useCallback(
    (row: Transcript) => {
      if (!live.current) return;
      review.takeRow(rowReviewState(row));
      spanned("editor.parseRawJson", row.id, () => writeBack.applyRow(row));
      if (!historyLoaded.current) {
        historyLoaded.current = true;
        history.load(row.editHistoryJson ?? row.edit_history_json);
      }
      setFirstRowApplied(true);
    },
    [review, writeBack, history],
  );

  /**
   * Reads the editor row again and merges it into the page's copy; resolves to the merged copy.
   * The words travel only when the stored ones are not the page's (a sync or a poll rarely changes
   * them, and they are most of the row); a read that changes nothing leaves the page as it is.
   */
  const reloadRow = useCallback(async () => {
    if (sample) return owner.row;
    const before = owner.row;
    const row = await owner.read(() => readTranscriptRowAgain(transcriptId, before), { lacks: EDITOR_ROW_LACKS });
    if (row && live.current && row !== before) applyRow(row);
    return row;
  }, [applyRow, owner, sample, transcriptId]);

  /** The heavy columns, which only their own reply carries, merged into the page's copy. */
  const reloadHeavyColumns = useCallback(async () => {
    if (sample) return;
    const row = await owner.read(async () => ({ id: transcriptId, ...(await getTranscriptHeavyBlobs(transcriptId)) }));
    if (row && live.current) applyRow(row);
  }, [applyRow, owner, sample, transcriptId]);

  /**
   * Words typed before the application ended without saving them (a crash) were journalled: while
   * the stored words are the ones they were typed over, they become an edit of this visit again,
   * and the page says so.
   */
  const recoverJournalledWords = useCallback(async () => {
    const entry = await journal?.read();
    if (!entry || !live.current) return;
    const recovered = writeBack.replayJournal(entry);
    if (!recovered) {
      journal?.record(null);
      return;
    }
    void writeBack.changeWords(recovered, { record: { editType: "TEXT_CORRECTION", description: "Recovered unsaved typing" } });
    setRecoveredNotice(RECOVERED_NOTICE);
  }, [journal, writeBack]);

  // ---- the row ----
  useEffect(() => {
    live.current = true;
    const mount = perfTrace.start("editor.mount", { category: "ui", transcriptId });
    (async () => {
      setLoading(true);
      setLoadError(null);
      try {
        if (sample) {
          applyRow(owner.merge(browserSampleTranscript(), BEFORE_ANY_WRITE));
          return;
        }
        const row = await loadEditorRow(transcriptId);
        if (!live.current) return;
        if (!row) {
          setLoadError("Transcript not found");
          return;
        }
        applyRow(owner.merge(row, BEFORE_ANY_WRITE, { lacks: EDITOR_ROW_LACKS }));
        // a duration known only from the channel files is stored (a convenience: the row opens without it)
        const duration = backfillDuration(row);
        if (duration !== undefined) rowWrites.duration(duration).catch(() => undefined);
        reloadHeavyColumns()
          .catch((error) => console.warn("Failed to lazy-load transcript heavy blobs", error))
          .finally(() => live.current && setHeavyColumnsRead(true));
        ensureTavikDocument(transcriptId).catch((error) => console.warn("[tavik:fe] ensure_tavik_document failed", error));
        recoverJournalledWords().catch((error) => console.warn("[tavik:fe] the journalled words could not be read", error));
      } catch (error) {
        console.error("Failed to load transcript", error);
        if (live.current) setLoadError("Failed to load transcript");
      } finally {
        if (live.current) setLoading(false);
        mount.end();
      }
    })();
    return () => {
      live.current = false;
      // the page's parts commit what they hold as they unmount, after this: all of it is written then
      queueMicrotask(() => void flushPendingWrites());
    };
  }, [applyRow, owner, recoverJournalledWords, reloadHeavyColumns, rowWrites, sample, transcriptId]);

  // ---- document sync events ----
  useEffect(() => {
    if (sample) return;
    const forThisTranscript = (payload: unknown) => (payload as { transcriptId?: unknown } | null)?.transcriptId === transcriptId;
    const stopSynced = listen(CORE_EVENTS.documentSynced, (payload) => {
      if (!forThisTranscript(payload)) return;
      const keptBoth = keptBothNotice(owner.row.tavikDocumentPath, (payload as { path?: unknown }).path);
      if (keptBoth) showNotice(keptBoth);
      writeBack.setDocumentSyncState("synced");
      reloadRow().catch((error) => console.warn("[tavik:fe] reload after document sync failed", error));
    });
    const stopError = listen(CORE_EVENTS.documentSyncError, (payload) => {
      if (!forThisTranscript(payload)) return;
      const error = (payload as { error?: unknown }).error;
      writeBack.setDocumentSyncState("error", typeof error === "string" ? error : undefined);
    });
    return () => {
      stopSynced();
      stopError();
    };
  }, [sample, transcriptId, writeBack, reloadRow, owner]);

  // ---- words ----
  const wordWrites = useMemo(() => wordWritesOf(writeBack), [writeBack]);

  return {
    transcriptId,
    sample,
    storedId,
    owner,
    review,
    rowWrites,
    writeBack,
    history,
    transcript,
    words,
    status,
    loading,
    loadError,
    firstRowApplied,
    heavyColumnsRead,
    reloadRow,
    reloadHeavyColumns,
    recoveredNotice,
    dismissRecoveredNotice: useCallback(() => setRecoveredNotice(null), []),
    wordWrites,
  };
}

export type EditorRow = ReturnType<typeof useEditorRow>;
