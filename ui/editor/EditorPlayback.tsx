// The editor's playback over the stored words, until the full editor page arrives: the row's
// playable audio in the bottom dock, the find bar, the speaker block rows, and the words as a list
// that seeks on click.
import { useEffect, useMemo, useRef, useState } from "react";
import { browserSampleAudioUrl, browserSampleMixPeaks, browserSampleTranscript } from "../browserSample/browserSample";
import { getTranscript, type Transcript, updateTranscriptChannelConfig } from "../client";
import { parseActivityAnalysisFromTranscript } from "../common/activityAnalysis";
import { isBrowserSampleTranscriptId } from "../common/browserSampleId";
import { mergeSilenceIntervalSources, computeSilenceIntervalsFromVad } from "../common/silenceIntervals";
import { LOCAL_KEYS, readFlag } from "../common/storage";
import type { ChannelLabelEntry } from "./document/speakerLabels";
import type { EditorWord } from "./document/words";
import { WordsWriteBack } from "./document/writeBack";
import { onSpeakerRenameFromTranscript } from "./renameFromTranscript";
import { SegmentRowList } from "./segments/SegmentRowList";
import { AudioSyncProvider, useAudioSyncStable } from "./audio/AudioSyncProvider";
import { FIND_BAR_SCROLL_SOURCE, playbackPreludeStart } from "./audio/audioSync";
import { getPlayableAudioUrl } from "./audio/playableAudioUrl";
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

function parseChannelConfig(json: string | null | undefined): ChannelLabelEntry[] {
  try {
    const parsed: unknown = JSON.parse(json ?? "[]");
    return Array.isArray(parsed) ? (parsed as ChannelLabelEntry[]).filter((c) => typeof c?.index === "number") : [];
  } catch {
    return [];
  }
}

/** Each configured channel's first word, for jumping to where it starts speaking. */
function FirstWords({ words, channels }: { words: readonly EditorWord[]; channels: readonly ChannelLabelEntry[] }) {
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

  const [words, setWords] = useState<EditorWord[]>([]);
  const [channelConfig, setChannelConfig] = useState<ChannelLabelEntry[]>([]);
  const writeBack = useMemo(() => new WordsWriteBack({ transcriptId: sample ? null : transcriptId, onWords: setWords }), [sample, transcriptId]);
  useEffect(() => {
    if (!row) return;
    writeBack.applyRow(row);
    setChannelConfig(parseChannelConfig(row.channelConfig));
  }, [row, writeBack]);
  const renameContext = {
    transcriptId: sample ? null : transcriptId,
    words,
    channelConfig,
    showWords: setWords,
    setChannelConfig: (next: ChannelLabelEntry[]) => {
      setChannelConfig(next);
      if (!sample) updateTranscriptChannelConfig(transcriptId, JSON.stringify(next)).catch((error) => console.warn("[tavik:fe] channel configuration save failed", error));
    },
  };
  const activity = useMemo(() => parseActivityAnalysisFromTranscript(row), [row]);
  const silenceIntervals = useMemo(
    () => mergeSilenceIntervalSources(computeSilenceIntervalsFromWords(words), computeSilenceIntervalsFromVad(activity?.silencePeriods)),
    [words, activity],
  );
  const peaks = useMemo(() => (sample ? browserSampleMixPeaks() : null), [sample]);
  const duration = typeof row?.duration === "number" && row.duration > 0 ? row.duration : undefined;

  return (
    <AudioSyncProvider>
      <div data-editor-playback>
        <FindBarHost words={words} />
        <div className="mt-3" data-browser-sample={sample ? "" : undefined}>
          <SegmentRowList
            words={words}
            channelConfig={channelConfig}
            applyWords={(next) => writeBack.saveWordsNow(next)}
            onSpeakerRenameFromTranscript={(request) => onSpeakerRenameFromTranscript(request, renameContext)}
            listenTrailEnabled={readFlag(LOCAL_KEYS.listenTrail)}
            doubleSpacePlayPause={readFlag(LOCAL_KEYS.doubleSpacePlayPauseEdit)}
            timeLinearLayout={readFlag(LOCAL_KEYS.timeLinearLayout)}
            speechSegments={activity?.speechSegments}
            silencePeriods={activity?.silencePeriods}
            peaks={peaks}
          />
        </div>
        <StoredWords words={words} />
        <FirstWords words={words} channels={channelConfig} />
      </div>
      <ProofreaderBottomDock audioSrc={audioSrc} peaks={peaks} duration={duration} skipSilencesEnabled={skipSilencesEnabled} silenceIntervals={silenceIntervals} />
    </AudioSyncProvider>
  );
}
