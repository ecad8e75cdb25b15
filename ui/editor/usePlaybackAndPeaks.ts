// What the editor page plays and draws: the chunk list and its timeline, the audio source (the
// recording, its chunks, or the package's copy), the mix peaks and the channel peaks, and the
// durations and paths derived from the row. Every load reads the row from its owner when it runs.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { type AudioChunkRow, getAudioChunks, type WaveformPeaksDto } from "../client";
import { browserSampleAudioUrl, browserSampleMixPeaks } from "../browserSample/browserSample";
import { perfTrace } from "../common/perfTrace";
import { isAudioOnlyWithoutText, isTrmPath } from "../zevuzoreduz/listModel";
import { useAudioChunkIndex } from "./audio/chunkIndex";
import type { EditorWord } from "./document/words";
import {
  AUDIO_LOAD_ERROR,
  AUDIO_RETRY_ERROR,
  channelPeaksNeeded,
  computeChannelPeaks,
  createTrmRepair,
  loadMixPeaks,
  resolveAudioSource,
  resolvePackageAudioSource,
  retryAudioSource,
} from "./pageLoads";
import {
  channelPathSignature,
  channelPeaksOf,
  channelVolumeSeriesOf,
  chunkBoundaryTimes,
  displayPeaks,
  effectiveDurationSec,
  mixChunkSignature,
  overtalkRegionsOf,
  pageChannelFiles,
  primaryAudioPathOf,
  sourcePathOf,
  volumeHintDurationSec,
} from "./pageModel";
import type { EditorRow } from "./useEditorRow";

export function usePlaybackAndPeaks(store: EditorRow, words: readonly EditorWord[]) {
  const { owner, transcript, sample, transcriptId, reloadRow, reloadHeavyColumns, heavyColumnsRead, writeBack } = store;
  const hasRow = transcript !== null;
  const repair = useMemo(() => createTrmRepair(), []);
  // a new source (a reread row, the package's copy) goes on where the playback was: the transport carries it over
  const [audioSrc, setAudioSrc] = useState<string | null>(null);
  const [audioLoadError, setAudioLoadError] = useState<string | null>(null);
  const [mixPeaks, setMixPeaks] = useState<WaveformPeaksDto | null>(null);
  const [waveformError, setWaveformError] = useState<string | null>(null);
  const [waveformRetryCount, setWaveformRetryCount] = useState(0);
  const [audioChunks, setAudioChunks] = useState<AudioChunkRow[]>([]);
  const [chunksLoaded, setChunksLoaded] = useState(sample);
  const [currentMixChunkIndex, setCurrentMixChunkIndex] = useState(0);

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
  const mixChunks = timeline.mixChunks;
  const mixSignature = mixChunkSignature(mixChunks);

  // a pending save goes out when the chunks or the current mix chunk change
  useEffect(() => {
    void writeBack.flush();
  }, [audioChunks, currentMixChunkIndex, writeBack]);

  // ---- derived values ----
  const channelFiles = useMemo(() => pageChannelFiles(transcript), [transcript]);
  const channelPeaks = useMemo(() => channelPeaksOf(transcript), [transcript]);
  const channelVolumeSeries = useMemo(() => channelVolumeSeriesOf(transcript), [transcript]);
  const overtalkRegions = useMemo(() => overtalkRegionsOf(transcript), [transcript]);
  const durationInputs = { timelineSec: timeline.totalDurationSec, row: transcript, files: channelFiles, mixPeaks, channelPeaks, words };
  const chunkBoundaries = useMemo(() => chunkBoundaryTimes(transcript, mixChunks), [transcript, mixChunks]);

  // ---- audio source: the audio and the peaks wait for the chunk list (a chunked recording plays from its chunks) ----
  const audioSignature = [transcript?.id, transcript?.fileUrl, transcript?.sourceFilePath, transcript?.channelFiles, mixSignature].join("|");
  useEffect(() => {
    if (!hasRow || !chunksLoaded) return;
    setAudioLoadError(null);
    if (sample) {
      setAudioSrc(browserSampleAudioUrl());
      return;
    }
    const span = perfTrace.start("editor.loadAudio", { category: "ui", transcriptId });
    let idle: ReturnType<typeof setTimeout> | undefined;
    // a source resolved for an older signature, answered after the new one, is not taken
    let current = true;
    (async () => {
      const url = await resolveAudioSource({ row: owner.row, mixChunks, repair, reloadRow });
      if (!current) return;
      setAudioSrc(url);
      setAudioLoadError(url ? null : AUDIO_LOAD_ERROR);
      // the web view has no idle callback: a zero-delay timer lets the page settle first
      idle = setTimeout(() => {
        resolvePackageAudioSource(owner.row, mixChunks)
          .then((packageUrl) => {
            if (!packageUrl || !current) return;
            setAudioSrc(packageUrl);
            setAudioLoadError(null);
          })
          .catch((error) => console.warn("[tavik:fe] package audio resolve failed", error));
      }, 0);
    })()
      .catch((error) => {
        console.warn("[tavik:fe] audio source failed", error);
        if (!current) return;
        setAudioSrc(null);
        setAudioLoadError(AUDIO_LOAD_ERROR);
      })
      .finally(() => span.end());
    return () => {
      current = false;
      clearTimeout(idle);
    };
  }, [audioSignature, hasRow, chunksLoaded, owner, mixChunks, sample, transcriptId, repair, reloadRow]);

  const retryAudio = useCallback(async () => {
    setAudioLoadError(null);
    if (sample) {
      setAudioSrc(browserSampleAudioUrl());
      return;
    }
    const url = await retryAudioSource({ row: owner.row, mixChunks, repair, reloadRow });
    if (url) setAudioSrc(url);
    else setAudioLoadError(AUDIO_RETRY_ERROR);
  }, [sample, owner, mixChunks, repair, reloadRow]);

  // ---- mix peaks ----
  const timelineSec = timeline.totalDurationSec;
  const peaksSignature = [chunksLoaded, transcript?.id, transcript?.channelFiles, transcript?.fileUrl, transcript?.sourceFilePath, channelFiles.allMixPath, mixSignature, audioChunks.length, waveformRetryCount, timelineSec].join("|");
  useEffect(() => {
    if (!hasRow || !chunksLoaded) return;
    setWaveformError(null);
    if (sample) {
      setMixPeaks(browserSampleMixPeaks());
      return;
    }
    const row = owner.row;
    // peaks loaded for an older signature, answered after the new one, are not taken
    let current = true;
    loadMixPeaks({ id: transcriptId, row, files: pageChannelFiles(row), mixChunks, timelineSec, repair, reloadRow }).then(({ peaks, error }) => {
      if (!current) return;
      setMixPeaks(peaks ? displayPeaks(peaks) : null);
      setWaveformError(error);
    });
    return () => {
      current = false;
    };
  }, [peaksSignature, hasRow, chunksLoaded, owner, sample, transcriptId, mixChunks, timelineSec, repair, reloadRow]);

  // ---- channel peaks: computed when the stored ones do not fit the channel files ----
  const channelPeaksRunning = useRef(false);
  const channelSignature = channelPathSignature(channelFiles);
  const channelPeaksJson = transcript?.channelPeaksJson;
  useEffect(() => {
    // the stored peaks come with the heavy columns, which the editor row never carries
    if (sample || !hasRow || !heavyColumnsRead || channelPeaksRunning.current) return;
    const row = owner.row;
    const files = pageChannelFiles(row);
    if (!channelPeaksNeeded(files, channelPeaksOf(row))) return;
    channelPeaksRunning.current = true;
    void computeChannelPeaks(transcriptId, files, reloadHeavyColumns).finally(() => {
      channelPeaksRunning.current = false;
    });
  }, [transcriptId, channelPeaksJson, channelSignature, heavyColumnsRead, hasRow, owner, sample, reloadHeavyColumns]);

  return {
    audioSrc,
    audioLoadError,
    retryAudio,
    mixPeaks,
    waveformError,
    retryWaveform: useCallback(() => setWaveformRetryCount((n) => n + 1), []),
    waveformLoading: audioSrc !== null && mixPeaks === null,
    audioChunks,
    timeline,
    currentMixChunkIndex,
    setCurrentMixChunkIndex,
    channelFiles,
    sourcePath: sourcePathOf(transcript, channelFiles),
    primaryAudioPath: primaryAudioPathOf(transcript, channelFiles),
    hasMultiChannelAudio: channelFiles.channelPaths.length > 0 || isTrmPath(channelFiles.allMixPath),
    loadChannelAudio: channelFiles.channelPaths.length > 0 || audioChunks.some((c) => c.channelIndex >= 0),
    channelPeaks,
    channelVolumeSeries,
    overtalkRegions,
    effectiveDurationSec: effectiveDurationSec(durationInputs),
    volumeHintDurationSec: volumeHintDurationSec(durationInputs),
    chunkBoundaryTimes: chunkBoundaries,
    showAudioPrepBanner: transcript ? isAudioOnlyWithoutText(transcript, mixPeaks !== null) : false,
  };
}

export type PlaybackAndPeaks = ReturnType<typeof usePlaybackAndPeaks>;
