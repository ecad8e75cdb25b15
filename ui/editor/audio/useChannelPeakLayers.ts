// The dock's channel layers for the transport, and the diagnostics record describing them.
import { useEffect, useMemo, useRef, useState } from "react";
import { computeWaveformPeaksForChannel, type WaveformPeaksDto } from "../../client";
import {
  type ChannelFilesRecord,
  type ChannelListEntry,
  type ChannelPeakState,
  channelPeakRequests,
  compositeChannelLayers,
  createChannelPeakLoader,
  isMultichannelRecording,
  storedChannelPeaks,
} from "./channelPeakLayers";
import { compositeWaveformDiagnostics, type CompositeWaveformDiagnostics } from "./compositeWaveformDiagnostics";

export interface ChannelPeakLayerInput {
  transcriptId: string | null;
  filename?: string | null;
  channelConfig?: readonly ChannelListEntry[] | null;
  channelFiles?: ChannelFilesRecord | null;
  /** The transcript's stored channel peaks, keyed by channel index as text. */
  channelPeaks?: Record<string, WaveformPeaksDto> | null;
  mixPeaks?: { duration: number; min: ArrayLike<number>; max: ArrayLike<number> } | null;
  channelVolumeSeries?: { ch: number; rms: unknown[] }[] | null;
  onCompositeWaveformDebug?: (record: CompositeWaveformDiagnostics) => void;
}

const NO_CHANNELS: readonly ChannelListEntry[] = [];

export function useChannelPeakLayers(input: ChannelPeakLayerInput) {
  const { transcriptId, channelFiles = null, channelPeaks } = input;
  const channels = input.channelConfig ?? NO_CHANNELS;
  const [state, setState] = useState<ChannelPeakState>({ transcriptId, peaks: {}, results: {} });
  const loader = useRef<ReturnType<typeof createChannelPeakLoader> | null>(null);
  loader.current ??= createChannelPeakLoader(computeWaveformPeaksForChannel, setState);

  const multichannel = isMultichannelRecording(channelFiles, channels);
  const stored = useMemo(() => storedChannelPeaks(channelPeaks), [channelPeaks]);
  const requests = useMemo(() => (multichannel ? channelPeakRequests(channels, channelFiles, stored) : []), [multichannel, channels, channelFiles, stored]);
  // the decoded peaks depend only on what is asked for, so a gain or label change fetches nothing
  const requestKey = JSON.stringify(requests);
  useEffect(() => {
    void loader.current?.load(transcriptId, requests);
  }, [transcriptId, requestKey]); // eslint-disable-line react-hooks/exhaustive-deps -- requests is known by its text: a new list asking the same peaks fetches nothing
  useEffect(() => () => loader.current?.cancel(), []);

  // answers for an earlier transcript never reach this one
  const current = state.transcriptId === transcriptId ? state : null;
  const fetched = current?.peaks;
  const results = current?.results;
  const layers = useMemo(() => (multichannel ? compositeChannelLayers(channels, stored, fetched ?? {}) : []), [multichannel, channels, stored, fetched]);

  const { onCompositeWaveformDebug, filename = null, mixPeaks = null, channelVolumeSeries = null } = input;
  useEffect(() => {
    if (!onCompositeWaveformDebug) return;
    onCompositeWaveformDebug(
      compositeWaveformDiagnostics({
        transcriptId,
        filename,
        hasMultiChannel: multichannel,
        compositeOverlayLayerCount: multichannel ? layers.length : null,
        mixPeaks,
        channelVolumeSeries,
        channels: channels.map((c) => ({ index: c.index, label: c.label, enabled: c.enabled, volume: c.volume ?? 1, path: c.path ?? "" })),
        storedPeaks: stored,
        fetchedPeaks: fetched ?? {},
        fetchResults: results ?? {},
      }),
    );
  }, [onCompositeWaveformDebug, transcriptId, filename, multichannel, layers, mixPeaks, channelVolumeSeries, channels, stored, fetched, results]);

  return layers;
}
