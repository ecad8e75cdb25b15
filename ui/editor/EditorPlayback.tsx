// The editor's playback over the stored words, until the full editor page arrives: the row's
// playable audio in the bottom dock, the find bar, and the words as a list that seeks on click.
import { type ComponentProps, useEffect, useMemo, useRef, useState } from "react";
import { browserSampleAudioUrl, browserSampleMixPeaks, browserSampleTranscript } from "../browserSample/browserSample";
import { computeAndSaveWaveformPeaks, getTranscript, getWaveformPeaks, type Transcript, type WaveformPeaksDto } from "../client";
import { parseActivityAnalysisFromTranscript } from "../common/activityAnalysis";
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { isTrmFile } from "../common/recordingTime";
import { mergeSilenceIntervalSources, computeSilenceIntervalsFromVad } from "../common/silenceIntervals";
import { LOCAL_KEYS, readFlag } from "../common/storage";
import { readEditorWords } from "./document/readWords";
import type { EditorWord } from "./document/words";
import { AudioSyncProvider, useAudioSyncStable } from "./audio/AudioSyncProvider";
import { FIND_BAR_SCROLL_SOURCE, playbackPreludeStart } from "./audio/audioSync";
import { channelVolumeFromTranscriptRow } from "../../pipeline/ts";
import { ChannelMixerDock } from "./audio/ChannelMixerDock";
import { type ChannelConfigEntry, channelsPlayFromChannelFiles, type SavedChannelEntry } from "./audio/multiChannelRules";
import { getPlayableAudioUrl, parseChannelFiles } from "./audio/playableAudioUrl";
import { downsamplePeaks } from "./audio/waveformPrimitives";
import { ProofreaderBottomDock } from "./audio/ProofreaderBottomDock";
import { computeSilenceIntervalsFromWords } from "./audio/silence";
import { FirstWordsJumpList } from "./audio/FirstWordsJumpList";
import { TranscriptFindBar } from "./audio/TranscriptFindBar";

/** The stored words; it reads only the stable part of the sync context, so playback does not re-render it. */
function StoredWords({ words }: { words: readonly EditorWord[] }) {
  const { seek, setPlaybackAnchor } = useAudioSyncStable();
  const renders = useRef(0);
  renders.current += 1;
  return (
    <ol className="mt-3 flex flex-wrap gap-x-1 text-sm" data-stored-words data-render-count={renders.current}>
      {words.map((w, i) => (
        <li key={i}>
          <button
            type="button"
            data-word-index={i}
            onClick={() => {
              seek(playbackPreludeStart(w.start), "word-click");
              setPlaybackAnchor(w.start, "word-click");
            }}
          >
            {w.word}
          </button>
        </li>
      ))}
    </ol>
  );
}

/** Each configured channel's first word, for jumping to where it starts speaking. */
function FirstWords({ words, channels }: { words: readonly EditorWord[]; channels: readonly { index: number; label: string }[] }) {
  const first = useMemo(() => {
    const out: Record<number, { start: number; text: string }> = {};
    for (const w of words) if (typeof w.channel === "number" && !out[w.channel]) out[w.channel] = { start: w.start, text: w.word };
    return out;
  }, [words]);
  if (channels.length === 0) return null;
  return (
    <div className="mt-3">
      <FirstWordsJumpList channelConfig={channels} firstWordsByChannel={first} />
    </div>
  );
}

function FindBarHost({ words }: { words: readonly EditorWord[] }) {
  const { seek, requestZevuzoreduZcrollToTime } = useAudioSyncStable();
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
        e.preventDefault();
        setOpen(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div className="mt-3">
      {!open && (
        <button type="button" className="text-sm underline" onClick={() => setOpen(true)}>
          Find in transcript…
        </button>
      )}
      <TranscriptFindBar
        words={words}
        open={open}
        onOpenChange={setOpen}
        onJumpToWordIndex={(_, start) => {
          seek(start, "find");
          requestZevuzoreduZcrollToTime(start, FIND_BAR_SCROLL_SOURCE);
        }}
      />
    </div>
  );
}

/** Keeps the engine's live levels to itself, so their reports re-render only the mixer. */
function MixerHost(props: Omit<ComponentProps<typeof ChannelMixerDock>, "channelActivityLevels" | "onChannelLevelsChange">) {
  const [levels, setLevels] = useState<number[] | null>(null);
  return <ChannelMixerDock {...props} channelActivityLevels={levels} onChannelLevelsChange={setLevels} />;
}

const DISPLAY_PEAK_BINS = 3000;

/** The stored mix peaks, else decoded from the recording (and stored), reduced for display. */
async function loadMixPeaks(row: Transcript): Promise<WaveformPeaksDto | null> {
  const usable = (p: WaveformPeaksDto | null) => !!p && p.duration > 0 && p.min.length >= 2 && p.min.length === p.max.length;
  let peaks = await getWaveformPeaks(row.id);
  const path = parseChannelFiles(row.channelFiles).allMixPath || row.fileUrl;
  if (!usable(peaks) && path) peaks = await computeAndSaveWaveformPeaks(row.id, path, 4000);
  if (!peaks || !usable(peaks)) return null;
  const reduced = downsamplePeaks(peaks.min, peaks.max, DISPLAY_PEAK_BINS);
  return { bins: reduced.min.length, duration: peaks.duration, min: Array.from(reduced.min), max: Array.from(reduced.max) };
}

function parseJson<T>(text: string | null | undefined, fallback: T): T {
  try {
    return text ? (JSON.parse(text) as T) : fallback;
  } catch {
    return fallback;
  }
}

export function EditorPlayback({ transcriptId }: { transcriptId: string }) {
  const sample = isBrowserSampleTranscriptId(transcriptId);
  const [row, setRow] = useState<Transcript | null>(null);
  const [audioSrc, setAudioSrc] = useState<string | null>(null);
  const [skipSilencesEnabled] = useState(() => readFlag(LOCAL_KEYS.skipSilences));

  useEffect(() => {
    let live = true;
    (async () => {
      const loaded = sample ? browserSampleTranscript() : ((await getTranscript(transcriptId)) ?? (await getTranscript(transcriptId, { force: true })));
      if (!live || !loaded) return;
      setRow(loaded);
      const url = sample ? browserSampleAudioUrl() : await getPlayableAudioUrl(loaded);
      if (live) setAudioSrc(url);
    })().catch((error) => console.warn("[tavik:fe] editor playback load failed", error));
    return () => {
      live = false;
    };
  }, [transcriptId, sample]);

  const words = useMemo(() => readEditorWords(row), [row]);
  const activity = useMemo(() => parseActivityAnalysisFromTranscript(row), [row]);
  const silenceIntervals = useMemo(
    () => mergeSilenceIntervalSources(computeSilenceIntervalsFromWords(words), computeSilenceIntervalsFromVad(activity?.silencePeriods)),
    [words, activity],
  );
  const [peaks, setPeaks] = useState<WaveformPeaksDto | null>(() => (sample ? browserSampleMixPeaks() : null));
  const [waveformLoading, setWaveformLoading] = useState(!sample);
  useEffect(() => {
    if (sample || !row) return;
    let live = true;
    loadMixPeaks(row)
      .then((p) => live && setPeaks(p))
      .catch((error) => console.warn("[tavik:fe] editor mix peaks failed", error))
      .finally(() => live && setWaveformLoading(false));
    return () => {
      live = false;
    };
  }, [row, sample]);
  // a TRM imported without its split is one multichannel file: its path stands in as the mix
  const channelFiles = useMemo(() => {
    const parsed = parseChannelFiles(row?.channelFiles);
    if (parsed.channelPaths.length > 0 || parsed.allMixPath) return parsed;
    const fileUrl = row?.fileUrl?.trim() ?? "";
    return isTrmFile(fileUrl) ? { ...parsed, allMixPath: fileUrl } : parsed;
  }, [row]);
  const savedChannelConfig = useMemo(() => {
    const list = parseJson<unknown>(row?.channelConfig, []);
    return Array.isArray(list) ? (list as SavedChannelEntry[]).filter((c) => typeof c?.index === "number") : [];
  }, [row]);
  // the page's channel list starts empty; the mixer's engine fills it from the saved list
  const [channelConfig, setChannelConfig] = useState<ChannelConfigEntry[]>([]);
  const [mainAudio, setMainAudio] = useState<HTMLAudioElement | null>(null);
  const channelPeaks = useMemo(() => parseJson<Record<string, WaveformPeaksDto> | null>(row?.channelPeaksJson, null), [row]);
  const channelVolumeSeries = useMemo(() => {
    try {
      return channelVolumeFromTranscriptRow(row as Record<string, unknown> | null);
    } catch {
      return [];
    }
  }, [row]);
  const wordChannels = useMemo(() => new Set(words.flatMap((w) => (typeof w.channel === "number" && w.word.trim() ? [w.channel] : []))), [words]);
  const duration = typeof row?.duration === "number" && row.duration > 0 ? row.duration : undefined;

  return (
    <AudioSyncProvider>
      <div data-editor-playback>
        <FindBarHost words={words} />
        <StoredWords words={words} />
        <FirstWords words={words} channels={channelConfig.length > 0 ? channelConfig : savedChannelConfig.map((c) => ({ index: c.index, label: c.label ?? "" }))} />
        <div className="relative mt-3 max-w-xl">
          <MixerHost
            channelConfig={channelConfig}
            onChannelConfigChange={setChannelConfig}
            channelFiles={channelFiles}
            channelVolumeSeries={channelVolumeSeries}
            duration={duration}
            mainAudioElement={mainAudio}
            transcript={row}
            initialChannelConfig={savedChannelConfig}
            channelPeaks={channelPeaks}
            wordChannelsWithText={wordChannels}
          />
        </div>
      </div>
      <ProofreaderBottomDock
        audioSrc={audioSrc}
        peaks={peaks}
        waveformLoading={waveformLoading && !!audioSrc && !peaks}
        duration={duration}
        skipSilencesEnabled={skipSilencesEnabled}
        silenceIntervals={silenceIntervals}
        onAudioRef={setMainAudio}
        transportOnly={channelsPlayFromChannelFiles(channelFiles.channelPaths, null)}
        transcript={row}
        channelConfig={channelConfig}
        channelFiles={channelFiles}
        channelPeaks={channelPeaks}
        speechSegments={activity?.speechSegments}
        vadSilencePeriods={activity?.silencePeriods}
      />
    </AudioSyncProvider>
  );
}
