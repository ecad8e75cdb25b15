// The multichannel playback engine (no visible controls): one audio element per channel file
// following the transport's main element, or, for one multichannel TRM file, the main element
// split into channels in the audio graph with a gain and an analyser per channel.
import { useEffect, useMemo, useRef, useState } from "react";
import type { ChannelVolumeEntry } from "../../../pipeline/ts";
import { type AudioChunkRow, ffprobeAudio, filePathToUrl, type Transcript, type WaveformPeaksDto } from "../../client";
import { useAudioSyncTime } from "./AudioSyncProvider";
import { buildAudioChunkIndex } from "./chunkIndex";
import {
  analyserLevel,
  CHANNEL_DRIFT_SEC,
  type ChannelConfigEntry,
  type ChannelFiles,
  type ChannelListUpdate,
  channelCountFromProbe,
  channelElementVolume,
  channelGraphGain,
  channelListsDiffer,
  deriveChannelList,
  effectiveChannelList,
  handedChannelList,
  LEVEL_REPORT_INTERVAL_MS,
  playbackMode,
  type SavedChannelEntry,
} from "./multiChannelRules";
import { MultiChannelPanel } from "./MultiChannelPanel";
import { getPlayableAudioUrl } from "./playableAudioUrl";
import { endSharedAudioRouting, getSharedMediaElementAudio, routeSharedAudioThroughGraph } from "./sharedMediaElementAudio";

const TAG = "[MultiChannel]";

export interface MultiChannelProps {
  transcript?: Transcript | null;
  channelFiles?: ChannelFiles | null;
  mainAudioElement?: HTMLAudioElement | null;
  onChannelConfigChange?: (update: ChannelListUpdate) => void;
  duration?: number;
  /** The saved channel list. */
  initialChannelConfig?: readonly SavedChannelEntry[] | null;
  /** The page's current list: it has the last word on flags and gains. */
  channelConfig?: readonly SavedChannelEntry[] | null;
  wordChannelsWithText?: ReadonlySet<number>;
  assignmentActiveChannels?: ReadonlySet<number>;
  audioChunks?: readonly AudioChunkRow[];
  onChannelLevelsChange?: (levels: number[], info: { playing: boolean }) => void;
  channelPeaks?: Record<string, WaveformPeaksDto> | null;
  firstWordsByChannel?: Record<number, { start: number; text: string }>;
  channelVolumeSeries?: readonly ChannelVolumeEntry[] | null;
  volumeHintDurationSec?: number;
  loadChannelAudio?: boolean;
}

interface Graph {
  context: AudioContext;
  source: MediaElementAudioSourceNode;
  splitter: ChannelSplitterNode;
  gains: GainNode[];
  analysers: AnalyserNode[];
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;

/** One state record of the engine, logged on main play/pause and every panel-level action. */
function logAudioState(reason: string, main: HTMLAudioElement | null | undefined, single: boolean, list: readonly ChannelConfigEntry[], elements: Map<number, HTMLAudioElement>) {
  console.info(`${TAG} audio-state`, {
    reason,
    singleFileMode: single,
    main: main && { paused: main.paused, muted: main.muted, volume: main.volume, time: round3(main.currentTime), readyState: main.readyState, src: main.currentSrc || main.src },
    channelCount: list.length,
    enabledCount: list.filter((c) => c.enabled).length,
    channels: list.map((c) => {
      const el = elements.get(c.index);
      return { index: c.index, enabled: c.enabled, volume: round3(c.volume), element: el && { paused: el.paused, muted: el.muted, volume: el.volume, time: round3(el.currentTime) } };
    }),
  });
}

export function MultiChannel(props: MultiChannelProps) {
  const { channelFiles, mainAudioElement: main, transcript } = props;
  const mode = playbackMode(channelFiles);
  const [singleCount, setSingleCount] = useState<number | undefined>(undefined);
  const derived = useMemo(
    () =>
      deriveChannelList({
        channelFiles,
        saved: props.initialChannelConfig,
        volumeSeries: props.channelVolumeSeries,
        volumeHintDurationSec: props.volumeHintDurationSec,
        duration: props.duration,
        wordChannels: props.wordChannelsWithText,
        assignmentActiveChannels: props.assignmentActiveChannels,
        singleFileChannelCount: mode === "single" ? singleCount : undefined,
      }),
    [channelFiles, props.initialChannelConfig, props.channelVolumeSeries, props.volumeHintDurationSec, props.duration, props.wordChannelsWithText, props.assignmentActiveChannels, mode, singleCount],
  );
  // the engine's own list, handed to the page after the update in which it changed
  const [own, setOwn] = useState<ChannelConfigEntry[]>([]);
  const onChange = useRef(props.onChannelConfigChange);
  onChange.current = props.onChannelConfigChange;
  useEffect(() => {
    if (!channelListsDiffer(derived, own)) return;
    setOwn(derived);
    onChange.current?.((current) => handedChannelList(derived, own, current));
  }, [derived, own]);
  const list = useMemo(() => effectiveChannelList(own, props.channelConfig), [own, props.channelConfig]);
  const listRef = useRef(list);
  listRef.current = list;

  const chunks = useMemo(() => buildAudioChunkIndex(props.audioChunks ?? []), [props.audioChunks]);
  const chunked = chunks.chunksByChannel.size > 0;

  // listening begins with the first play of the main element (or when the page asks)
  const [playedOnce, setPlayedOnce] = useState(false);
  useEffect(() => {
    if (!main) return;
    const onPlay = () => setPlayedOnce(true);
    main.addEventListener("play", onPlay);
    return () => main.removeEventListener("play", onPlay);
  }, [main]);
  const listening = !!props.loadChannelAudio || playedOnce;

  // separate files: one element per channel
  const [elements, setElements] = useState<Map<number, HTMLAudioElement>>(() => new Map());
  const elementsRef = useRef(elements);
  elementsRef.current = elements;
  // the channel elements live in the engine's hidden box, where diagnostics and tests can find them
  const host = useRef<HTMLDivElement>(null);
  const ownKey = own.map((c) => `${c.index}:${c.path}`).join("|");
  useEffect(() => {
    if (mode !== "separate" || !listening) return;
    let cancelled = false;
    const made = new Map<number, HTMLAudioElement>();
    const stop = (els: Map<number, HTMLAudioElement>) => {
      for (const el of els.values()) {
        el.pause();
        el.removeAttribute("src");
        el.load();
        el.remove();
      }
    };
    (async () => {
      for (const c of own) {
        try {
          let url = await filePathToUrl(c.path).catch(() => "");
          if (!url && transcript) url = (await getPlayableAudioUrl(transcript)) ?? "";
          if (cancelled) return;
          if (!url) {
            console.warn(`${TAG} no playable URL for channel ${c.index}`, c.path);
            continue;
          }
          const el = new Audio();
          el.crossOrigin = "anonymous";
          el.preload = "auto";
          el.src = url;
          const entry = listRef.current.find((e) => e.index === c.index) ?? c;
          el.volume = Math.min(1, Math.max(0, entry.volume));
          if (main) el.playbackRate = main.playbackRate;
          el.dataset.channelIndex = String(c.index);
          host.current?.appendChild(el);
          made.set(c.index, el);
        } catch (error) {
          console.warn(`${TAG} Failed to load channel ${c.index}:`, error);
        }
      }
      if (cancelled) stop(made);
      else setElements(made);
    })();
    return () => {
      cancelled = true;
      stop(made);
      setElements(new Map());
    };
  }, [mode, listening, ownKey, transcript?.id]); // eslint-disable-line react-hooks/exhaustive-deps -- the elements are made again only for other files (ownKey) or another transcript; volume and rate follow in their own effects

  // following the main element: play, pause, seek, and (mended) its rate and drift
  useEffect(() => {
    if (!main || mode !== "separate") return;
    const enabledElements = () => listRef.current.filter((c) => c.enabled).flatMap((c) => elementsRef.current.get(c.index) ?? []);
    const syncTime = (el: HTMLAudioElement) => {
      if (!chunked) el.currentTime = main.currentTime;
    };
    const onPlay = () => {
      logAudioState("main-play-event", main, false, listRef.current, elementsRef.current);
      for (const el of enabledElements()) {
        syncTime(el);
        el.playbackRate = main.playbackRate;
        el.play().catch((error) => console.warn("Channel play failed:", error));
      }
    };
    const onPause = () => {
      logAudioState("main-pause-event", main, false, listRef.current, elementsRef.current);
      for (const el of elementsRef.current.values()) el.pause();
    };
    const onSeeked = () => {
      for (const el of elementsRef.current.values()) syncTime(el);
    };
    const onRate = () => {
      for (const el of elementsRef.current.values()) el.playbackRate = main.playbackRate;
    };
    const onTime = () => {
      if (chunked || main.paused) return;
      for (const el of enabledElements()) if (Math.abs(el.currentTime - main.currentTime) > CHANNEL_DRIFT_SEC) el.currentTime = main.currentTime;
    };
    const events: [string, () => void][] = [["play", onPlay], ["pause", onPause], ["seeked", onSeeked], ["ratechange", onRate], ["timeupdate", onTime]];
    for (const [name, fn] of events) main.addEventListener(name, fn);
    return () => {
      for (const [name, fn] of events) main.removeEventListener(name, fn);
    };
  }, [main, mode, chunked]);

  // applying the list to the channel elements
  useEffect(() => {
    if (mode !== "separate") return;
    for (const c of list) {
      const el = elements.get(c.index);
      if (!el) continue;
      if (!c.enabled) {
        el.pause();
        el.muted = true;
        el.volume = 0;
        continue;
      }
      el.muted = false;
      el.volume = channelElementVolume(c);
      if (main && !main.paused) {
        if (!chunked) el.currentTime = main.currentTime;
        el.playbackRate = main.playbackRate;
        if (el.paused) el.play().catch((error) => console.warn("Channel play failed:", error));
      }
    }
  }, [list, elements, mode, main, chunked]);

  // chunked mode: each enabled channel plays the chunk under the context time
  const time = useAudioSyncTime();
  const loadedChunk = useRef(new Map<number, number>());
  useEffect(() => {
    if (mode !== "separate" || !chunked) return;
    for (const c of list) {
      const el = elements.get(c.index);
      const at = c.enabled && el ? chunks.getChunkAt(time, c.index) : null;
      if (!el || !at) continue;
      if (loadedChunk.current.get(c.index) !== at.chunk.chunkIndex) {
        loadedChunk.current.set(c.index, at.chunk.chunkIndex);
        void filePathToUrl(at.chunk.filePath).then((url) => {
          if (url && el.src !== url) el.src = url;
          el.currentTime = at.localTime;
          if (main && !main.paused) el.play().catch((error) => console.warn("Channel play failed:", error));
        });
      } else if (Math.abs(el.currentTime - at.localTime) > CHANNEL_DRIFT_SEC) {
        el.currentTime = at.localTime;
      }
    }
  }, [time, list, elements, mode, chunked, chunks, main]);

  // single file: the main element split into channels in the audio graph
  const graph = useRef<Graph | null>(null);
  const allMixPath = (channelFiles?.allMixPath ?? "").trim();
  useEffect(() => {
    if (mode !== "single" || !main) return;
    let cancelled = false;
    (async () => {
      const shared = getSharedMediaElementAudio(main);
      if (!shared) return;
      try {
        // the probe tells the channel count without reading the whole recording into the page
        let count = 4;
        try {
          count = channelCountFromProbe(await ffprobeAudio(allMixPath));
        } catch (error) {
          console.warn(`${TAG} Could not probe TRM for channel count, using 4:`, error);
        }
        if (cancelled) return;
        routeSharedAudioThroughGraph(main);
        teardown(graph.current);
        const { context, source } = shared;
        const splitter = context.createChannelSplitter(count);
        source.connect(splitter);
        const gains: GainNode[] = [];
        const analysers: AnalyserNode[] = [];
        for (let i = 0; i < count; i += 1) {
          const gain = context.createGain();
          const entry = listRef.current.find((c) => c.index === i);
          gain.gain.value = entry ? channelGraphGain(entry) : 1;
          const analyser = context.createAnalyser();
          analyser.fftSize = 256;
          analyser.smoothingTimeConstant = 0.55;
          try {
            splitter.connect(gain, i);
            gain.connect(analyser);
            analyser.connect(context.destination);
          } catch {
            console.warn(`${TAG} splitter connect failed at output ${i}`);
            continue;
          }
          gains[i] = gain;
          analysers[i] = analyser;
        }
        graph.current = { context, source, splitter, gains, analysers };
        setSingleCount(count);
        console.info(`${TAG} Single TRM file audio setup complete with`, count);
      } catch (error) {
        console.warn("Failed to setup single-file TRM audio:", error);
        endSharedAudioRouting(main);
      }
    })();
    const onPlay = () => {
      const context = graph.current?.context;
      if (context?.state === "suspended") context.resume().catch(() => console.warn(`${TAG} TRM context resume failed`));
    };
    main.addEventListener("play", onPlay);
    return () => {
      cancelled = true;
      main.removeEventListener("play", onPlay);
      teardown(graph.current);
      graph.current = null;
      endSharedAudioRouting(main);
    };
  }, [mode, main, allMixPath]);

  // applying the list to the graph: gains up to 2 are heard as such
  useEffect(() => {
    const g = graph.current;
    if (!g) return;
    for (const c of list) {
      const node = g.gains[c.index];
      if (node) node.gain.value = channelGraphGain(c);
    }
  }, [list, singleCount]);

  // levels of the graph's analysers, reported at most every 48 ms while the main element plays;
  // paused, they are zero, reported once: a loop at rest kept the web view drawing frames
  const onLevels = useRef(props.onChannelLevelsChange);
  onLevels.current = props.onChannelLevelsChange;
  const wantsLevels = !!props.onChannelLevelsChange;
  useEffect(() => {
    if (!wantsLevels) return;
    const bytes = new Uint8Array(256);
    let last = -Infinity;
    let frame = 0;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      if (now - last < LEVEL_REPORT_INTERVAL_MS) return;
      last = now;
      const levels = [0, 1, 2, 3].map((i) => {
        const analyser = graph.current?.analysers[i];
        if (!analyser) return 0;
        analyser.getByteTimeDomainData(bytes);
        return analyserLevel(bytes);
      });
      onLevels.current?.(levels, { playing: true });
    };
    const follow = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      last = -Infinity;
      if (main && !main.paused) frame = requestAnimationFrame(tick);
      else onLevels.current?.([0, 0, 0, 0], { playing: false });
    };
    follow();
    main?.addEventListener("play", follow);
    main?.addEventListener("pause", follow);
    return () => {
      cancelAnimationFrame(frame);
      main?.removeEventListener("play", follow);
      main?.removeEventListener("pause", follow);
    };
  }, [wantsLevels, main]);

  return (
    <div hidden data-multichannel-engine={mode ?? "none"}>
      <div ref={host} />
      {list.length > 0 && (
        <MultiChannelPanel
          channels={list}
          singleFile={mode === "single"}
          channelPeaks={props.channelPeaks}
          firstWordsByChannel={props.firstWordsByChannel}
          onAction={(next, reason) => {
            if (reason) logAudioState(reason, main, mode === "single", next, elementsRef.current);
            props.onChannelConfigChange?.(next);
          }}
        />
      )}
    </div>
  );
}

function teardown(g: Graph | null) {
  if (!g) return;
  try {
    g.source.disconnect(g.splitter);
  } catch {
    // already disconnected
  }
  for (const node of [g.splitter, ...g.gains, ...g.analysers]) {
    try {
      node?.disconnect();
    } catch {
      // already disconnected
    }
  }
  g.analysers.length = 0;
}
