// The editor page's state for one transcript: the row and what is loaded with it, the working
// record, the preference flags, the write-back of the words and the review-metadata writes.
// The page mounts it once per transcript id (keyed), so all of its state starts afresh.
import { showNotice } from "../common/pageNotice";
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  type AudioChunkRow,
  ensureTavikDocument,
  getAudioChunks,
  getTranscriptHeavyBlobs,
  readTranscriptRowAgain,
  listen,
  rowSends,
  type Transcript,
  type WaveformPeaksDto,
} from "../client";
import { browserSampleAudioUrl, browserSampleMixPeaks, browserSampleTranscript } from "../browserSample/browserSample";
import { formatVadMethodLabel, parseActivityAnalysisFromTranscript } from "../common/activityAnalysis";
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { auditProofreaderDuration, auditTranscriptPlaybackRow, logMultiTrmDiag } from "../common/multiTrmDurationDiag";
import { failureText } from "../common/failureText";
import { perfTrace } from "../common/perfTrace";
import { computeSilenceIntervalsFromVad, mergeSilenceIntervalSources } from "../common/silenceIntervals";
import { CORE_EVENTS, LOCAL_KEYS, readFlag, writeFlag } from "../common/storage";
import { isAudioOnlyWithoutText, isPipelineInProgress, isTrmPath } from "../zevuzoreduz/listModel";
import { useAudioChunkIndex } from "./audio/chunkIndex";
import { computeSilenceIntervalsFromWords } from "./audio/silence";
import { WordsEditCommits } from "./document/commit";
import { DelayedWrite, flushPendingWrites } from "./document/pendingWrites";
import { rowWritesOf } from "./document/rowWrites";
import { BEFORE_ANY_WRITE, EDITOR_ROW_LACKS, TranscriptRowOwner } from "./document/transcriptRowOwner";
import { WordsJournal } from "./document/wordsJournal";
import { WordsWriteBack, type WriteBackStatus } from "./document/writeBack";
import { type EditorWord, wordKey } from "./document/words";
import { carryRetimedWords } from "./realign/realignSelection";
import {
  activityScanNeeded,
  AUDIO_LOAD_ERROR,
  AUDIO_RETRY_ERROR,
  channelPeaksNeeded,
  computeChannelPeaks,
  createTrmRepair,
  loadEditorRow,
  loadMixPeaks,
  resolveAudioSource,
  resolvePackageAudioSource,
  retryAudioSource,
  scanActivity,
  startTranscription,
} from "./pageLoads";
import {
  backfillDuration,
  channelPathSignature,
  awaitingBackgroundAudio,
  channelPeaksOf,
  channelVolumeSeriesOf,
  type Checkpoint,
  checkpointsJson,
  chunkBoundaryTimes,
  currentStepLabel,
  displayPeaks,
  effectiveDurationSec,
  mixChunkSignature,
  overtalkRegionsOf,
  pageChannelFiles,
  primaryAudioPathOf,
  rowReviewState,
  sourcePathOf,
  transcriptArtifactIssues,
  volumeHintDurationSec,
  zevuzoreduZaveStatusLine,
} from "./pageModel";
import type { MatterRowWrites } from "./review/matterIntel";
import { ReviewMetadataWriter } from "./reviewMetadata";

export interface EditorRouteState {
  audioFirstSetup?: boolean;
  pendingTextPath?: string;
}

export interface WorkingRecord {
  words: EditorWord[];
  checkpoints: Checkpoint[];
  selections: unknown[];
  scheduledStartAt: string | undefined;
  playbackRate: number;
}

/** The stored preferences the page reads once and writes back on mount and on every change. */
const PREFERENCE_KEYS = {
  listenTrailEnabled: LOCAL_KEYS.listenTrail,
  listenTrailAutoConfirm: LOCAL_KEYS.listenTrailAutoConfirm,
  skipSilencesEnabled: LOCAL_KEYS.skipSilences,
  timeLinearLayoutEnabled: LOCAL_KEYS.timeLinearLayout,
  showWordTimings: LOCAL_KEYS.wordTimings,
  smartAudioChannels: LOCAL_KEYS.smartAudioChannels,
  doubleSpacePlayPauseInEdit: LOCAL_KEYS.doubleSpacePlayPauseEdit,
  channelActivityLedsEnabled: LOCAL_KEYS.channelActivityLeds,
  linkWaveformToVisibleTranscript: LOCAL_KEYS.linkWaveformVisibleTranscript,
} as const;
export type PreferenceFlag = keyof typeof PREFERENCE_KEYS;
export type PreferenceFlags = Record<PreferenceFlag, boolean>;

function readPreferences(audioFirstSetup: boolean): PreferenceFlags {
  const flags = Object.fromEntries(Object.entries(PREFERENCE_KEYS).map(([name, key]) => [name, readFlag(key)])) as PreferenceFlags;
  // an audio-first visit starts with the listen trail off, and stores it so
  if (audioFirstSetup) flags.listenTrailEnabled = false;
  return flags;
}

const POLL_MS = 2000;
const RECOVERED_NOTICE = "Recovered typing that was not saved when the application last closed.";
const SUMMARY_AUTOSAVE_MS = 800;

/** Runs `work` inside the perf span; the span ends however the work ends. */
function spanned<T>(name: string, transcriptId: string, work: () => T): T {
  const span = perfTrace.start(name, { category: "ui", transcriptId });
  try {
    return work();
  } finally {
    span.end();
  }
}

export function useTranscriptEditor(transcriptId: string, routeState: EditorRouteState | null) {
  const sample = isBrowserSampleTranscriptId(transcriptId);
  const storedId = sample ? null : transcriptId;

  const [transcript, setTranscript] = useState<Transcript | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [record, setRecord] = useState<WorkingRecord>({ words: [], checkpoints: [], selections: [], scheduledStartAt: undefined, playbackRate: 1 });
  // a new source (a reread row, the package's copy) goes on where the playback was: the transport carries it over
  const [audioSrc, setAudioSrc] = useState<string | null>(null);
  const [audioLoadError, setAudioLoadError] = useState<string | null>(null);
  const [mixPeaks, setMixPeaks] = useState<WaveformPeaksDto | null>(null);
  const [waveformError, setWaveformError] = useState<string | null>(null);
  const [waveformRetryCount, setWaveformRetryCount] = useState(0);
  const [audioChunks, setAudioChunks] = useState<AudioChunkRow[]>([]);
  const [currentMixChunkIndex, setCurrentMixChunkIndex] = useState(0);
  const [activitySaveError, setActivitySaveError] = useState<string | null>(null);
  const [status, setStatus] = useState<WriteBackStatus>({ saveState: "idle", lastSavedAt: null, documentSyncState: "idle" });
  const [alternatives, setAlternatives] = useState<unknown[]>([]);
  const [preferences, setPreferences] = useState(() => readPreferences(!!routeState?.audioFirstSetup));
  const [activityLabel, setActivityLabel] = useState<string | null>(null);
  const [firstRowApplied, setFirstRowApplied] = useState(false);
  const [chunksLoaded, setChunksLoaded] = useState(sample);
  /** The heavy columns' own read has answered (or failed): what they hold is known only then. */
  const [heavyColumnsRead, setHeavyColumnsRead] = useState(sample);
  /** The page's copy of the row (the owner's), for the async loads that run after it. */
  const rowRef = useRef<Transcript | null>(null);

  const live = useRef(true);
  const repair = useMemo(createTrmRepair, []);
  // every write of the row goes through its owner; reads merge into the owner's copy
  const owner = useMemo(() => new TranscriptRowOwner(storedId), [storedId]);
  const review = useMemo(() => new ReviewMetadataWriter(owner), [owner]);
  const rowWrites = useMemo(() => rowWritesOf(owner), [owner]);
  const journal = useMemo(() => (storedId ? new WordsJournal(storedId) : undefined), [storedId]);
  const writeBack = useMemo(
    () =>
      new WordsWriteBack({
        transcriptId: storedId,
        owner,
        journal,
        onWords: (words) => setRecord((r) => (r.words === words ? r : { ...r, words })),
        onStatus: setStatus,
      }),
    [storedId, owner, journal],
  );
  // every edit of the words is one commit here; the edit history consumes them (before it is
  // mounted a commit is saved at once)
  const commits = useMemo(() => new WordsEditCommits((words) => void writeBack.saveWordsNow(words)), [writeBack]);
  const [recoveredNotice, setRecoveredNotice] = useState<string | null>(null);
  useEffect(
    () =>
      owner.subscribe((row) => {
        if (!live.current || !rowRef.current) return;
        rowRef.current = row;
        setTranscript(row);
      }),
    [owner],
  );

  // ---- applying rows: always the owner's merged copy ----
  const applyRow = useCallback(
    (row: Transcript) => {
      if (!live.current) return;
      rowRef.current = row;
      setTranscript(row);
      const state = rowReviewState(row);
      review.takeRow(state);
      setAlternatives(state.alternatives);
      const words = spanned("editor.parseRawJson", row.id, () => writeBack.applyRow(row));
      setRecord((r) => ({ ...r, words, checkpoints: state.checkpoints, scheduledStartAt: state.scheduledStartAt }));
      setFirstRowApplied(true);
    },
    [review, writeBack],
  );

  /**
   * Reads the editor row again and merges it into the page's copy; resolves to the merged copy.
   * The words travel only when the stored ones are not the page's (a sync or a poll rarely changes
   * them, and they are most of the row); a read that changes nothing leaves the page as it is.
   */
  const reloadRow = useCallback(async () => {
    if (sample) return browserSampleTranscript();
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
    commits.commit(recovered, { editType: "TEXT_CORRECTION", description: "Recovered unsaved typing" });
    setRecoveredNotice(RECOVERED_NOTICE);
  }, [commits, journal, writeBack]);

  // ---- the row ----
  useEffect(() => {
    live.current = true;
    const mount = perfTrace.start("editor.mount", { category: "ui", transcriptId });
    (async () => {
      setLoading(true);
      setLoadError(null);
      try {
        if (sample) {
          applyRow(browserSampleTranscript());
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

  // ---- preferences: written back on mount and on every change ----
  useEffect(() => {
    for (const [name, key] of Object.entries(PREFERENCE_KEYS)) writeFlag(key, preferences[name as PreferenceFlag]);
  }, [preferences]);
  const setPreference = useCallback((name: PreferenceFlag, on: boolean) => setPreferences((p) => ({ ...p, [name]: on })), []);

  // ---- chunks ----
  useEffect(() => {
    if (sample) return;
    let current = true;
    getAudioChunks(transcriptId)
      .then((rows) => current && setAudioChunks(Array.isArray(rows) ? rows : []))
      .catch(() => current && setAudioChunks([]))
      .finally(() => current && setChunksLoaded(true));
    return () => {
      current = false;
    };
  }, [sample, transcriptId]);
  const timeline = useAudioChunkIndex(audioChunks);
  const mixSignature = mixChunkSignature(timeline.mixChunks);

  // a pending save goes out when the chunks or the current mix chunk change
  useEffect(() => {
    void writeBack.flush();
  }, [audioChunks, currentMixChunkIndex, writeBack]);

  // ---- derived values ----
  const channelFiles = useMemo(() => pageChannelFiles(transcript), [transcript]);
  const sourcePath = sourcePathOf(transcript, channelFiles);
  const primaryAudioPath = primaryAudioPathOf(transcript, channelFiles);
  const channelPeaks = useMemo(() => channelPeaksOf(transcript), [transcript]);
  const channelVolumeSeries = useMemo(() => channelVolumeSeriesOf(transcript), [transcript]);
  const overtalkRegions = useMemo(() => overtalkRegionsOf(transcript), [transcript]);
  const storedActivity = useMemo(() => parseActivityAnalysisFromTranscript(transcript), [transcript]);
  // a scan that the store refused stays in the page's copy, unsaved, for the visit
  const activityAnalysis = storedActivity;
  const vadMethodLabel = formatVadMethodLabel(activityAnalysis?.scanMethod);
  const silenceIntervals = useMemo(
    () => mergeSilenceIntervalSources(computeSilenceIntervalsFromWords(record.words), computeSilenceIntervalsFromVad(activityAnalysis?.silencePeriods)),
    [record.words, activityAnalysis],
  );
  const durationInputs = { timelineSec: timeline.totalDurationSec, row: transcript, files: channelFiles, mixPeaks, channelPeaks, words: record.words };
  const effectiveDuration = effectiveDurationSec(durationInputs);
  const volumeHintDuration = volumeHintDurationSec(durationInputs);
  const boundaries = useMemo(() => chunkBoundaryTimes(transcript, timeline.mixChunks), [transcript, timeline.mixChunks]);
  const isProcessing = transcript ? isPipelineInProgress(transcript) : false;
  const showAudioPrepBanner = transcript ? isAudioOnlyWithoutText(transcript, mixPeaks !== null) : false;
  const hasMultiChannelAudio = channelFiles.channelPaths.length > 0 || isTrmPath(channelFiles.allMixPath);
  const loadChannelAudio = channelFiles.channelPaths.length > 0 || audioChunks.some((c) => c.channelIndex >= 0);

  // ---- audio source ----
  const audioSignature = [transcript?.id, transcript?.fileUrl, transcript?.sourceFilePath, transcript?.channelFiles, mixSignature].join("|");
  useEffect(() => {
    const row = rowRef.current;
    // the audio and the peaks wait for the chunk list: a chunked recording plays from its chunks
    if (!row || !chunksLoaded) return;
    setAudioLoadError(null);
    if (sample) {
      setAudioSrc(browserSampleAudioUrl());
      return;
    }
    const span = perfTrace.start("editor.loadAudio", { category: "ui", transcriptId });
    let idle: ReturnType<typeof setTimeout> | undefined;
    (async () => {
      const url = await resolveAudioSource({ row, mixChunks: timeline.mixChunks, repair, reloadRow });
      setAudioSrc(url);
      setAudioLoadError(url ? null : AUDIO_LOAD_ERROR);
      // the web view has no idle callback: a zero-delay timer lets the page settle first
      idle = setTimeout(() => {
        const latest = rowRef.current ?? row;
        resolvePackageAudioSource(latest, timeline.mixChunks)
          .then((packageUrl) => {
            if (!packageUrl) return;
            setAudioSrc(packageUrl);
            setAudioLoadError(null);
          })
          .catch((error) => console.warn("[tavik:fe] package audio resolve failed", error));
      }, 0);
    })()
      .catch((error) => {
        console.warn("[tavik:fe] audio source failed", error);
        setAudioSrc(null);
        setAudioLoadError(AUDIO_LOAD_ERROR);
      })
      .finally(() => span.end());
    return () => clearTimeout(idle);
  }, [audioSignature, chunksLoaded, timeline.mixChunks, sample, transcriptId, repair, reloadRow]); // eslint-disable-line react-hooks/exhaustive-deps

  const retryAudio = useCallback(async () => {
    setAudioLoadError(null);
    if (sample) {
      setAudioSrc(browserSampleAudioUrl());
      return;
    }
    const row = rowRef.current;
    if (!row) return;
    const url = await retryAudioSource({ row, mixChunks: timeline.mixChunks, repair, reloadRow });
    if (url) setAudioSrc(url);
    else setAudioLoadError(AUDIO_RETRY_ERROR);
  }, [sample, timeline.mixChunks, repair, reloadRow]);

  // ---- mix peaks ----
  const peaksSignature = [chunksLoaded, transcript?.id, transcript?.channelFiles, transcript?.fileUrl, transcript?.sourceFilePath, channelFiles.allMixPath, mixSignature, audioChunks.length, waveformRetryCount, timeline.totalDurationSec].join("|");
  useEffect(() => {
    const row = rowRef.current;
    if (!row || !chunksLoaded) return;
    setWaveformError(null);
    if (sample) {
      setMixPeaks(browserSampleMixPeaks());
      return;
    }
    loadMixPeaks({ id: transcriptId, row, files: pageChannelFiles(row), mixChunks: timeline.mixChunks, timelineSec: timeline.totalDurationSec, repair, reloadRow }).then(({ peaks, error }) => {
      setMixPeaks(peaks ? displayPeaks(peaks) : null);
      setWaveformError(error);
    });
  }, [peaksSignature]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- channel peaks: once per browser session and channel paths ----
  const channelPeaksRunning = useRef(false);
  const channelSignature = channelPathSignature(channelFiles);
  useEffect(() => {
    const row = rowRef.current;
    // the stored peaks come with the heavy columns, which the editor row never carries
    if (sample || !row || !heavyColumnsRead || channelPeaksRunning.current) return;
    if (!channelPeaksNeeded(transcriptId, channelFiles, channelPeaks)) return;
    channelPeaksRunning.current = true;
    void computeChannelPeaks(transcriptId, channelFiles, reloadHeavyColumns).finally(() => {
      channelPeaksRunning.current = false;
    });
  }, [transcriptId, transcript?.channelPeaksJson, channelSignature, heavyColumnsRead]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- speech activity on open ----
  // once per recording and visit: a scan that finds nothing is not run again with each row
  const scannedOnOpen = useRef<string | null>(null);
  useEffect(() => {
    if (sample || !transcript || !primaryAudioPath || !activityScanNeeded(storedActivity) || scannedOnOpen.current === primaryAudioPath) return;
    scannedOnOpen.current = primaryAudioPath;
    let current = true;
    scanActivity(primaryAudioPath, rowWrites)
      .then((scan) => {
        if (current) setActivitySaveError(scan.saveError);
      })
      .catch((error) => console.warn("[activity] speech scan on open failed", error));
    return () => {
      current = false;
    };
  }, [transcriptId, transcript?.activityAnalysis, primaryAudioPath]); // eslint-disable-line react-hooks/exhaustive-deps

  // the palette's re-scan: the same scan as on open, whatever is stored; a failure reaches the caller
  const rescanActivity = useCallback(async () => {
    if (sample || !primaryAudioPath) return;
    const scan = await scanActivity(primaryAudioPath, rowWrites);
    setActivitySaveError(scan.saveError);
  }, [sample, primaryAudioPath, rowWrites]);

  // ---- polling while work runs elsewhere ----
  const polling = !sample && !!transcript && (isProcessing || awaitingBackgroundAudio(transcript, channelFiles, mixPeaks));
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => {
      reloadRow().catch(() => {});
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [polling, transcript?.status, reloadRow]);

  // ---- document sync events ----
  useEffect(() => {
    if (sample) return;
    const forThisTranscript = (payload: unknown) => (payload as { transcriptId?: unknown } | null)?.transcriptId === transcriptId;
    const stopSynced = listen(CORE_EVENTS.documentSynced, (payload) => {
      if (!forThisTranscript(payload)) return;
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
  }, [sample, transcriptId, writeBack, reloadRow]);

  // ---- review metadata: the notes' drafts live in the review writer, the page reads them ----
  const { sessionSummary, startTimeDetectionDismissed = false } = useSyncExternalStore(review.subscribe, () => review.values);
  const setSessionSummary = useCallback((summary: string | undefined) => review.setSessionSummary(summary), [review]);
  const summaryAutosave = useMemo(
    () => new DelayedWrite(() => review.write({}, { syncDocument: true, failureLog: "[tavik:fe] session summary autosave failed" }), SUMMARY_AUTOSAVE_MS),
    [review],
  );
  useEffect(() => {
    if (firstRowApplied && storedId) summaryAutosave.schedule();
  }, [sessionSummary, firstRowApplied, storedId, summaryAutosave]);
  // typed notes still waiting for the autosave are written when the page goes
  useEffect(() => () => void summaryAutosave.flush(), [summaryAutosave]);

  const setCheckpoints = useCallback(
    (checkpoints: Checkpoint[]) => {
      setRecord((r) => ({ ...r, checkpoints }));
      void review.write({ checkpointsJson: checkpointsJson(checkpoints) }, { failureLog: "Failed to persist checkpoints" });
    },
    [review],
  );
  const setScheduledStartAt = useCallback(
    (value: string | null) => {
      setRecord((r) => ({ ...r, scheduledStartAt: value ?? undefined }));
      void review.setScheduledStartAt(value);
    },
    [review],
  );
  const dismissStartTimeDetection = useCallback(() => void review.dismissStartTimeDetection(), [review]);
  const markSessionComplete = useCallback(
    (proofPercent: number) =>
      review.write({ reviewerStatus: "proofread_complete", progressPercent: proofPercent }, { failureLog: "Mark session complete failed" }),
    [review],
  );
  /** The alternative wordings become the page's and the stored selection history (a failure is logged). */
  const storeAlternatives = useCallback(
    (list: unknown[]) => {
      setAlternatives(list);
      return review.write({ selectionHistoryJson: JSON.stringify(list) }, { failureLog: "Failed to persist alternatives" });
    },
    [review],
  );
  /** The channel configuration (JSON text): the page's copy takes it first, then the store. */
  const writeChannelConfig = useCallback(
    async (channelConfig: string) => {
      if (!storedId) return;
      await owner.write({ channelConfig }, () => rowSends.channelConfig(storedId, channelConfig));
    },
    [owner, storedId],
  );
  /** The matter panel's writes: the case metadata and the case title join the page's copy first. */
  const matterRowWrites = useMemo<MatterRowWrites>(
    () => ({
      caseMetadata: async (meta) => {
        if (!storedId) return;
        await owner.write({ caseMetadata: JSON.stringify(meta) }, () => rowSends.caseMetadata(storedId, meta));
      },
      caseTitle: (caseTitle) => review.write({ caseTitle }),
    }),
    [owner, review, storedId],
  );
  const persistEditHistory = useCallback((json: string) => review.write({ editHistoryJson: json }, { syncDocument: true }), [review]);
  /**
   * Rewrites the notes from the latest the page holds (so a later review write keeps the change),
   * syncs the package and takes the notes into the row; a refused write passes to the caller.
   */
  const writeNotes = useCallback(
    async (edit: (notesJson: string | null) => string) => {
      const current = review.currentRow.notesJson;
      await review.write({ notesJson: edit(typeof current === "string" ? current : null) }, { syncDocument: true });
    },
    [review],
  );

  // ---- words ----
  const onWordsChange = useCallback((words: EditorWord[]) => writeBack.onWordsChange(words), [writeBack]);
  const saveWordsNow = useCallback((words: EditorWord[], failureLog?: string) => writeBack.saveWordsNow(words, failureLog), [writeBack]);
  /**
   * Times computed earlier from `base` join the list as it is now (words edited since keep theirs),
   * go into the edit history, so undo and redo take them away and back, and are saved at once;
   * resolves true when stored.
   */
  const saveRetimedWords = useCallback(
    (base: readonly EditorWord[], retimed: readonly EditorWord[]) => {
      const next = carryRetimedWords(base, retimed, writeBack.currentWords);
      commits.commit(next, { editType: "FORMATTING_EDIT", description: "Applied realigned timings" });
      return writeBack.saveRetimedWordsNow(next, new Set(retimed.map(wordKey)));
    },
    [commits, writeBack],
  );
  /** Confirmations made while listening: no history entry, a pending save of their own. */
  const keepConfirmations = useCallback((words: EditorWord[]) => writeBack.keepConfirmations(words), [writeBack]);
  const flushConfirmations = useCallback(() => writeBack.flushConfirmations(), [writeBack]);

  const transcribe = useCallback(async () => {
    const row = rowRef.current;
    if (!row || sample) return;
    setActivityLabel("Starting transcription");
    try {
      await startTranscription(row, primaryAudioPath, rowWrites, reloadRow);
    } catch (error) {
      console.error("Failed to start transcription from setup panel", error);
      showNotice(failureText(error, "Failed to start transcription"), "error");
    } finally {
      setActivityLabel(null);
    }
  }, [primaryAudioPath, reloadRow, rowWrites, sample]);

  // ---- console diagnostics on every row ----
  useEffect(() => {
    if (!transcript) return;
    const issues = transcriptArtifactIssues(transcript);
    if (issues.length > 0) console.warn("[tavik:fe] transcript artifact check", issues);
    else console.info("[tavik:fe] transcript artifact check ok", { hasFileUrl: !!transcript.fileUrl, hasMix: !!channelFiles.allMixPath, channelPathCount: channelFiles.channelPaths.length });
    auditTranscriptPlaybackRow("proofreader-open", transcript);
  }, [transcript]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    const mix = timeline.mixChunks;
    const total = timeline.totalDurationSec;
    logMultiTrmDiag("proofreader-audio-chunks", {
      transcriptId,
      totalRows: audioChunks.length,
      mixChunkCount: mix.length,
      timelineSec: total,
      timelineMin: Math.round((total / 60) * 10) / 10,
      firstMixChunk: mix[0]?.filePath.split(/[\\/]/).pop() ?? null,
      lastMixChunkGlobalEndSec: mix[mix.length - 1]?.globalEndSec ?? null,
    });
  }, [audioChunks]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!transcript) return;
    const channelPeakDurations = Object.fromEntries(Object.entries(channelPeaks ?? {}).map(([k, p]) => [k, p?.duration]));
    const maxWordEndSec = record.words.reduce((m, w) => Math.max(m, w.end || 0), 0);
    auditProofreaderDuration(transcriptId, {
      chosenSec: effectiveDuration,
      timelineTotalDurationSec: timeline.totalDurationSec,
      transcriptDuration: transcript.duration ?? undefined,
      peaksDuration: mixPeaks?.duration,
      channelPeakDurations,
      maxWordEndSec,
    });
  }, [effectiveDuration]); // eslint-disable-line react-hooks/exhaustive-deps

  return {
    transcriptId,
    sample,
    transcript,
    loading,
    loadError,
    record,
    reloadRow,
    setPlaybackRate: (playbackRate: number) => setRecord((r) => ({ ...r, playbackRate })),
    audioSrc,
    audioLoadError,
    retryAudio,
    mixPeaks,
    waveformError,
    retryWaveform: () => setWaveformRetryCount((n) => n + 1),
    audioChunks,
    timeline,
    currentMixChunkIndex,
    setCurrentMixChunkIndex,
    channelFiles,
    sourcePath,
    primaryAudioPath,
    hasMultiChannelAudio,
    loadChannelAudio,
    channelPeaks,
    channelVolumeSeries,
    overtalkRegions,
    activityAnalysis,
    activitySaveError,
    rescanActivity,
    vadMethodLabel,
    silenceIntervals,
    currentStepLabel: currentStepLabel(transcript),
    effectiveDurationSec: effectiveDuration,
    volumeHintDurationSec: volumeHintDuration,
    chunkBoundaryTimes: boundaries,
    isProcessing,
    showAudioPrepBanner,
    waveformLoading: audioSrc !== null && mixPeaks === null,
    status,
    statusLine: zevuzoreduZaveStatusLine(status),
    /** Set when typing journalled before a crash was recovered on this open. */
    recoveredNotice,
    dismissRecoveredNotice: () => setRecoveredNotice(null),
    sessionSummary,
    setSessionSummary,
    startTimeDetectionDismissed,
    dismissStartTimeDetection,
    alternatives,
    storeAlternatives,
    preferences,
    setPreference,
    // a text handed over by the import waits for the binding dialog while there are no words
    bindTextPath: routeState?.pendingTextPath && primaryAudioPath && record.words.length === 0 ? routeState.pendingTextPath : undefined,
    activityLabel,
    setActivityLabel,
    onWordsChange,
    /** The page's commits: every edit the history records is one; the history consumes them. */
    commits,
    commitEdit: commits.commit,
    saveWordsNow,
    saveRetimedWords,
    keepConfirmations,
    flushConfirmations,
    setCheckpoints,
    setScheduledStartAt,
    setSelections: (selections: unknown[]) => setRecord((r) => ({ ...r, selections })),
    markSessionComplete,
    persistEditHistory,
    matterRowWrites,
    writeChannelConfig,
    writeNotes,
    /** Single columns (status, duration, failure, speech analysis), through the row's owner. */
    rowWrites,
    transcribe,
  };
}

export type TranscriptEditorState = ReturnType<typeof useTranscriptEditor>;
