// The bar fixed to the bottom of the editor: the transport, its time offset when the recording
// plays as mix chunks, and the resume rule of the play button.
import { DockTrayHost } from "../layout/DockTray";
import { useCallback, useMemo, useRef } from "react";
import { usePublishedSize } from "../../common/usePublishedSize";
import type { AudioChunkRow } from "../../client";
import type { SilenceInterval } from "../../common/silenceIntervals";
import { useAudioSyncStable, useAudioSyncTime } from "./AudioSyncProvider";
import { isMultichannelRecording } from "./channelPeakLayers";
import { adjustChannelGains, type ChannelConfigEntry, selectedAdjusterChannel } from "./multiChannelRules";
import { chunkOffsetAt, resumeTime } from "./transportRules";
import { TransportBar, type TransportBarProps } from "./TransportBar";
import { type ChannelPeakLayerInput, useChannelPeakLayers } from "./useChannelPeakLayers";

export interface ProofreaderBottomDockProps {
  audioSrc: string | null;
  playbackRate?: number;
  onAudioRef?: (element: HTMLAudioElement | null) => void;
  duration?: number;
  totalDurationSec?: number;
  timeOffset?: number;
  onEndedChunk?: () => void;
  audioChunks?: readonly AudioChunkRow[];
  transportOnly?: boolean;
  skipSilencesEnabled?: boolean;
  silenceIntervals?: readonly SilenceInterval[];
  loopSelectionEnabled?: boolean;
  lastEditTime?: number | null;
  setLastEditTime?: (t: number | null) => void;
  onBeforePlay?: () => number | null | undefined;
  peaks?: TransportBarProps["peaks"];
  waveformLoading?: boolean;
  transcript?: { id: string; filename?: string | null } | null;
  filename?: string | null;
  channelConfig?: readonly ChannelConfigEntry[];
  channelFiles?: ChannelPeakLayerInput["channelFiles"];
  channelPeaks?: ChannelPeakLayerInput["channelPeaks"];
  channelVolumeSeries?: ChannelPeakLayerInput["channelVolumeSeries"];
  onCompositeWaveformDebug?: ChannelPeakLayerInput["onCompositeWaveformDebug"];
  chunkBoundaryTimes?: readonly number[];
  speechSegments?: TransportBarProps["speechSegments"];
  vadSilencePeriods?: TransportBarProps["vadSilencePeriods"];
  onPlaybackRateChange?: TransportBarProps["onPlaybackRateChange"];
  onChannelConfigChange?: TransportBarProps["onChannelConfigChange"];
  commandPaletteOpen?: boolean;
  scheduledStartAt?: TransportBarProps["scheduledStartAt"];
  onScheduledStartChange?: TransportBarProps["onScheduledStartChange"];
  onRetranscribeSelection?: TransportBarProps["onRetranscribeSelection"];
}

/** The selection menu's volume steps: only for a recording with several channels and a page that takes changes. */
function channelAdjusters(props: ProofreaderBottomDockProps) {
  const config = props.channelConfig ?? [];
  const change = props.onChannelConfigChange;
  const selected = selectedAdjusterChannel(config);
  if (!change || !selected || !isMultichannelRecording(props.channelFiles, config)) return {};
  return {
    selectedChannelLabel: selected.label || `Channel ${selected.index + 1}`,
    onAdjustSelectedChannelVolume: (step: number) => change(adjustChannelGains(config, (c) => c.index === selected.index, step)),
    onAdjustEnabledChannelsVolume: (step: number) => change(adjustChannelGains(config, (c) => c.enabled, step)),
  };
}

const DOCK_HEIGHT_VAR = "--proofreader-bottom-dock-height";

export function ProofreaderBottomDock(props: ProofreaderBottomDockProps) {
  const sync = useAudioSyncStable();
  const time = useAudioSyncTime();
  const mixChunks = useMemo(
    () => (props.audioChunks ?? []).filter((c) => c.channelIndex === -1).sort((a, b) => a.chunkIndex - b.chunkIndex),
    [props.audioChunks],
  );
  // the page's chunk player names the loaded chunk's start; before it has one the playhead's chunk stands in
  const offset = props.timeOffset ?? (mixChunks.length > 0 ? chunkOffsetAt(time, mixChunks) : undefined);
  const channelPeakLayers = useChannelPeakLayers({
    transcriptId: props.transcript?.id ?? null,
    filename: props.filename ?? props.transcript?.filename ?? null,
    channelConfig: props.channelConfig,
    channelFiles: props.channelFiles,
    channelPeaks: props.channelPeaks,
    mixPeaks: props.peaks,
    channelVolumeSeries: props.channelVolumeSeries,
    onCompositeWaveformDebug: props.onCompositeWaveformDebug,
  });
  const { lastEditTime = null, setLastEditTime, onBeforePlay } = props;
  const beforePlay = useCallback(() => {
    const { time: at, clearsLastEdit } = resumeTime({ pageRule: onBeforePlay, lastEditTime, prelude: sync.consumePlaybackPreludeSeek });
    if (clearsLastEdit) setLastEditTime?.(null);
    return at;
  }, [onBeforePlay, lastEditTime, setLastEditTime, sync.consumePlaybackPreludeSeek]);
  const dockRef = useRef<HTMLDivElement>(null);
  usePublishedSize(dockRef, DOCK_HEIGHT_VAR, "height");
  return (
    <div ref={dockRef} className="fixed bottom-0 left-0 right-[var(--proofreader-sidebar-width,22rem)] z-30 border-t border-border bg-card px-4 py-2" data-proofreader-bottom-dock>
      <DockTrayHost />
      <TransportBar
        audioSrc={props.audioSrc}
        playbackRate={props.playbackRate ?? 1}
        onAudioRef={props.onAudioRef}
        duration={props.duration}
        totalDurationSec={props.totalDurationSec}
        timeOffset={offset}
        onEndedChunk={props.onEndedChunk}
        onBeforePlay={beforePlay}
        transportOnly={props.transportOnly}
        skipSilencesEnabled={props.skipSilencesEnabled}
        silenceIntervals={props.silenceIntervals}
        loopSelectionEnabled={props.loopSelectionEnabled}
        peaks={props.peaks}
        channelPeakLayers={channelPeakLayers}
        chunkBoundaryTimes={props.chunkBoundaryTimes}
        speechSegments={props.speechSegments}
        vadSilencePeriods={props.vadSilencePeriods}
        waveformLoading={props.waveformLoading}
        onPlaybackRateChange={props.onPlaybackRateChange}
        filename={props.filename ?? props.transcript?.filename ?? null}
        channelConfig={props.channelConfig}
        onChannelConfigChange={props.onChannelConfigChange}
        commandPaletteOpen={props.commandPaletteOpen}
        scheduledStartAt={props.scheduledStartAt}
        onScheduledStartChange={props.onScheduledStartChange}
        onRetranscribeSelection={props.onRetranscribeSelection}
        {...channelAdjusters(props)}
      />
    </div>
  );
}
