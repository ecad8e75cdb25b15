// The "Channel mix" panel of a multichannel recording: the mixer with live levels and the
// speaking channel, its height published for the sidebar, and the playback engine mounted
// out of sight.
import { useEffect, useMemo, useRef, useState } from "react";
import type { ChannelVolumeEntry } from "../../../pipeline/ts";
import type { AudioChunkRow, Transcript, WaveformPeaksDto } from "../../client";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { isMultichannelRecording, storedChannelPeaks } from "./channelPeakLayers";
import { ChannelMixer } from "./ChannelMixer";
import { chooseDisplayLevels, dominantChannel, levelsFromPeaksAt, persistedLevelsAt, type SliderCommit, smoothLevels } from "./channelMixerLevels";
import { MultiChannel } from "./MultiChannel";
import type { ChannelConfigEntry, ChannelFiles, ChannelListUpdate, SavedChannelEntry } from "./multiChannelRules";


export interface ChannelMixerDockProps {
  channelConfig: readonly ChannelConfigEntry[];
  onChannelConfigChange: (update: ChannelListUpdate) => void;
  channelFiles?: ChannelFiles | null;
  channelActivityLevels?: readonly number[] | null;
  onChannelLevelsChange?: (levels: number[], info: { playing: boolean }) => void;
  onChannelVolumeCommit?: (commit: SliderCommit) => void;
  channelVolumeSeries?: readonly ChannelVolumeEntry[] | null;
  volumeHintDurationSec?: number;
  duration?: number;
  totalDurationSec?: number;
  mainAudioElement?: HTMLAudioElement | null;
  transcript?: Transcript | null;
  initialChannelConfig?: readonly SavedChannelEntry[] | null;
  channelPeaks?: Record<string, WaveformPeaksDto> | null;
  firstWordsByChannel?: Record<number, { start: number; text: string }>;
  wordChannelsWithText?: ReadonlySet<number>;
  assignmentActiveChannels?: ReadonlySet<number>;
  audioChunks?: readonly AudioChunkRow[];
  mountBackgroundMixer?: boolean;
  loadChannelAudio?: boolean;
  hidden?: boolean;
  expanded?: boolean;
  onExpandedChange?: (expanded: boolean) => void;
  embedded?: boolean;
  showActivityLeds?: boolean;
}

const positive = (...values: (number | undefined)[]) => values.find((v) => typeof v === "number" && v > 0) ?? 0;

/** The meters' levels, refreshed at once on each change and then every 100 ms playing, 200 ms at rest. */
function useDisplayLevels(props: ChannelMixerDockProps, playing: boolean, time: number) {
  const peaks = useMemo(() => storedChannelPeaks(props.channelPeaks), [props.channelPeaks]);
  const [levels, setLevels] = useState<number[] | null>(null);
  const latest = useRef({ props, peaks, playing, time });
  latest.current = { props, peaks, playing, time };
  useEffect(() => {
    const refresh = () => {
      const { props: p, peaks: stored, playing: on, time: t } = latest.current;
      const next = chooseDisplayLevels({
        playing: on,
        peakLevels: levelsFromPeaksAt(p.channelConfig, stored, t),
        persisted: persistedLevelsAt(p.channelVolumeSeries, t, positive(p.volumeHintDurationSec, p.duration, p.totalDurationSec)),
        activity: p.channelActivityLevels,
      });
      setLevels((previous) => (next ? smoothLevels(previous, next, on) : null));
    };
    refresh();
    const timer = setInterval(refresh, playing ? 100 : 200);
    return () => clearInterval(timer);
  }, [playing, peaks, props.channelConfig, time]);
  return levels;
}

export function ChannelMixerDock(props: ChannelMixerDockProps) {
  const { channelConfig, hidden = false, embedded = true, showActivityLeds = true, mountBackgroundMixer = true } = props;
  const { isPlaying } = useAudioSyncStable();
  const time = useAudioSyncTime();
  const [ownExpanded, setOwnExpanded] = useState(false);
  const expanded = props.expanded ?? ownExpanded;
  const multichannel = isMultichannelRecording(props.channelFiles, channelConfig);
  const shown = !hidden && multichannel;
  const levels = useDisplayLevels(props, isPlaying, time);
  const speaking = dominantChannel({
    series: props.channelVolumeSeries,
    durationSec: positive(props.volumeHintDurationSec, props.duration, props.totalDurationSec),
    time,
    playing: isPlaying,
    displayLevels: levels,
  });
  if (!shown) return null;

  const toggle = () => {
    setOwnExpanded(!expanded);
    props.onExpandedChange?.(!expanded);
  };
  const size = embedded
    ? expanded
      ? // in the sidebar's flow, below its sections: over them it hid their fields
        "h-[min(24rem,45vh)] overflow-y-auto"
      : "min-h-[4.75rem]"
    : `fixed right-4 bottom-4 z-40 w-[22rem] overflow-y-auto ${expanded ? "h-[min(24rem,58vh)]" : "min-h-[4.75rem]"}`;
  const engine = mountBackgroundMixer && (
    <div hidden aria-hidden="true">
      <MultiChannel
        transcript={props.transcript}
        channelFiles={props.channelFiles}
        mainAudioElement={props.mainAudioElement}
        onChannelConfigChange={props.onChannelConfigChange}
        duration={positive(props.duration, props.totalDurationSec)}
        initialChannelConfig={props.initialChannelConfig}
        channelConfig={channelConfig}
        wordChannelsWithText={props.wordChannelsWithText}
        assignmentActiveChannels={props.assignmentActiveChannels}
        audioChunks={props.audioChunks}
        onChannelLevelsChange={props.onChannelLevelsChange}
        channelPeaks={props.channelPeaks}
        firstWordsByChannel={props.firstWordsByChannel}
        channelVolumeSeries={props.channelVolumeSeries}
        volumeHintDurationSec={props.volumeHintDurationSec}
        loadChannelAudio={props.loadChannelAudio}
      />
    </div>
  );
  // the engine keeps its place beside the panel, so it lives on when the list fills
  if (channelConfig.length === 0)
    return (
      <>
        <div hidden data-proofreader-channel-mixer-init />
        {engine}
      </>
    );
  return (
    <>
    <div
      className={`rounded-md border border-border bg-card p-2 ${size}`}
      data-proofreader-channel-mixer="true"
      data-expanded={String(expanded)}
      data-embedded={String(embedded)}
    >
      <div className="mb-1 flex items-center justify-between">
        <span className="flex items-center gap-1 text-xs font-semibold">
          <svg viewBox="0 0 16 16" className="h-3.5 w-3.5" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.5">
            <path d="M3 2v12M8 2v12M13 2v12M1.5 10h3M6.5 5h3M11.5 8h3" />
          </svg>
          Channel mix
        </span>
        <button type="button" className="text-xs underline" title={expanded ? "Collapse channel mixer" : "Expand channel mixer"} aria-label={expanded ? "Collapse channel mixer" : "Expand channel mixer"} onClick={toggle}>
          {expanded ? "Collapse" : "Expand"}
        </button>
      </div>
      <ChannelMixer
        channelConfig={channelConfig}
        onChannelConfigChange={props.onChannelConfigChange}
        displayLevels={levels}
        dominantChannel={speaking}
        isPlaying={isPlaying}
        variant={expanded ? "expanded" : "compact"}
        showActivityLeds={expanded && showActivityLeds}
        onChannelVolumeCommit={props.onChannelVolumeCommit}
      />
    </div>
    {engine}
    </>
  );
}
