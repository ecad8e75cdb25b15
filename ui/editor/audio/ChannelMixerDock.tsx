// The "Channel mix" panel of a multichannel recording: the mixer with live levels and the
// speaking channel, its height published for the sidebar, and the playback engine mounted
// out of sight.
import { useEffect, useMemo, useRef, useState } from "react";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { isMultichannelRecording, storedChannelPeaks } from "./channelPeakLayers";
import { ChannelMixer } from "./ChannelMixer";
import { chooseDisplayLevels, dominantChannel, levelsFromPeaksAt, persistedLevelsAt, type SliderCommit, smoothLevels } from "./channelMixerLevels";
import { MultiChannel, type MultiChannelProps } from "./MultiChannel";
import type { ChannelConfigEntry, ChannelListUpdate } from "./multiChannelRules";

/** What the playback engine plays and reads, as the page hands it on; the dock reads its levels' inputs from it too. */
export type MixerEngineInputs = Omit<MultiChannelProps, "channelConfig" | "onChannelConfigChange" | "onChannelLevelsChange">;

export interface ChannelMixerDockProps {
  channelConfig: readonly ChannelConfigEntry[];
  onChannelConfigChange: (update: ChannelListUpdate) => void;
  channelActivityLevels?: readonly number[] | null;
  onChannelLevelsChange?: (levels: number[], info: { playing: boolean }) => void;
  onChannelVolumeCommit?: (commit: SliderCommit) => void;
  /** Handed to the engine whole. */
  engine: MixerEngineInputs;
  totalDurationSec?: number;
  mountBackgroundMixer?: boolean;
  hidden?: boolean;
  expanded?: boolean;
  onExpandedChange?: (expanded: boolean) => void;
  embedded?: boolean;
  showActivityLeds?: boolean;
}

const positive = (...values: (number | undefined)[]) => values.find((v) => typeof v === "number" && v > 0) ?? 0;

/**
 * The meters' levels, refreshed at once on each change and then every 100 ms while playing. At rest
 * they follow the stored levels at the playhead, so they change only with the inputs named below.
 */
function useDisplayLevels(props: ChannelMixerDockProps, playing: boolean, time: number) {
  const peaks = useMemo(() => storedChannelPeaks(props.engine.channelPeaks), [props.engine.channelPeaks]);
  const [levels, setLevels] = useState<number[] | null>(null);
  const latest = useRef({ props, peaks, playing, time });
  latest.current = { props, peaks, playing, time };
  useEffect(() => {
    const refresh = () => {
      const { props: p, peaks: stored, playing: on, time: t } = latest.current;
      const { channelVolumeSeries, volumeHintDurationSec, duration } = p.engine;
      const next = chooseDisplayLevels({
        playing: on,
        peakLevels: levelsFromPeaksAt(p.channelConfig, stored, t),
        persisted: persistedLevelsAt(channelVolumeSeries, t, positive(volumeHintDurationSec, duration, p.totalDurationSec)),
        activity: p.channelActivityLevels,
      });
      setLevels((previous) => {
        const shown = next ? smoothLevels(previous, next, on) : null;
        return shown && previous && shown.length === previous.length && shown.every((v, i) => v === previous[i]) ? previous : shown;
      });
    };
    refresh();
    if (!playing) return;
    const timer = setInterval(refresh, 100);
    return () => clearInterval(timer);
  }, [playing, peaks, props.channelConfig, time, props.engine.channelVolumeSeries, props.engine.volumeHintDurationSec, props.engine.duration, props.totalDurationSec]);
  return levels;
}

export function ChannelMixerDock(props: ChannelMixerDockProps) {
  const { channelConfig, engine, hidden = false, embedded = true, showActivityLeds = true, mountBackgroundMixer = true } = props;
  const { isPlaying } = useAudioSyncStable();
  const time = useAudioSyncTime();
  const [ownExpanded, setOwnExpanded] = useState(false);
  const expanded = props.expanded ?? ownExpanded;
  const multichannel = isMultichannelRecording(engine.channelFiles, channelConfig);
  const shown = !hidden && multichannel;
  const levels = useDisplayLevels(props, isPlaying, time);
  const speaking = dominantChannel({
    series: engine.channelVolumeSeries,
    durationSec: positive(engine.volumeHintDurationSec, engine.duration, props.totalDurationSec),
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
  const engineView = mountBackgroundMixer && (
    <div hidden aria-hidden="true">
      <MultiChannel
        {...engine}
        duration={positive(engine.duration, props.totalDurationSec)}
        channelConfig={channelConfig}
        onChannelConfigChange={props.onChannelConfigChange}
        onChannelLevelsChange={props.onChannelLevelsChange}
      />
    </div>
  );
  // the engine keeps its place beside the panel, so it lives on when the list fills
  if (channelConfig.length === 0)
    return (
      <>
        <div hidden data-proofreader-channel-mixer-init />
        {engineView}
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
    {engineView}
    </>
  );
}
