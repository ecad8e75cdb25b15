// "channel-volume-analysis": a level curve per channel of the recording in bins of a quarter
// second whatever its length (a bin then holds one talker's turn, not several); then overtalk,
// active channels and suggested gains. The curves and regions are stored with the transcript and
// handed to the speaker assignment through the run metadata.
//
// A court recording's curves are read from its own files (each channel's speech band above its own
// floor): the split's channel files are normalised one by one for listening, which evens out the
// microphones whose differences tell who speaks. Without them (a single-track recording) the
// curves are stitched from the chunk files when the chunker left them, else measured over each
// channel file in turn.
import {
  type ChannelRmsDto,
  computeChannelRmsBins,
  computeRecordingChannelLevels,
  getTranscript,
  updateTranscriptChannelVolumeData,
  updateTranscriptOvertalkRegions,
} from "../../../ui/client";
import { withPerfTrace } from "../../../ui/common/perfTrace";
import { baseName } from "../../../ui/common/recordingTime";
import {
  type ChannelVolumeEntry,
  channelPeak,
  channelVolumeFromTranscriptRow,
  computeChannelGainsFromPeakRms,
  computeOvertalkRegions,
  countActiveChannelsFromVolume,
  type OvertalkRegion,
  volumeBinsForDuration,
} from "../channels/channelLevels";
import { invokeComputeAllStitchedChannelRmsBins } from "../invoke/recipeFfmpeg";
import { type ChannelSplitOutput, createStepOutput, type RecipeStep, type StepInput } from "../model/records";

type Fields = Record<string, unknown>;
type RmsMode = "recording" | "chunk_stitch" | "full_file";

const TAG = "[channel-volume-analysis]";
// the bin count of a curve whose recording's length is not known beforehand
const UNKNOWN_LENGTH_BINS = 200;
const ALL_EMPTY = `${TAG} channel paths present but all RMS series are empty`;

const positive = (value: unknown) => (typeof value === "number" && value > 0 ? value : 0);
const oneDecimal = (seconds: number) => seconds.toFixed(1);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function chunkPathLists(metadata: Fields): string[][] {
  const lists = metadata.channelChunkPaths;
  return Array.isArray(lists) ? lists.map((list) => (Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [])) : [];
}

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);

/** The recording's own files in playing order, as the chunker listed them; none for a single-track recording. */
export function recordingPathsOf(metadata: Fields | undefined): string[] {
  const manifest = metadata?.trmSegmentManifest;
  if (!Array.isArray(manifest)) return [];
  return manifest.map((entry) => (isFields(entry) && typeof entry.path === "string" ? entry.path : "")).filter((path) => path !== "");
}

/** The chunker left chunk files for some channel, and the manifest knows the recording's length. */
export function shouldUseChunkStitchRms(metadata: Fields | undefined): boolean {
  if (!metadata) return false;
  return chunkPathLists(metadata).some((list) => list.some((p) => p !== "")) && positive(metadata.totalDurationSec) > 0;
}

/** The split's probed length (`probe.format.duration`, a number or numeric text); 0 when unknown. */
function probedDurationSec(split: ChannelSplitOutput | undefined): number {
  const value = (split?.probe as { format?: { duration?: unknown } } | null | undefined)?.format?.duration;
  return positive(typeof value === "string" ? Number(value) : value);
}

const chunkPathCounts = (metadata: Fields) => chunkPathLists(metadata).map((list) => list.filter((p) => p !== "").length);

interface Analysis {
  entries: ChannelVolumeEntry[];
  regions: OvertalkRegion[];
  durationSec: number;
}

function successMetadata({ entries, regions, durationSec }: Analysis, mode: RmsMode, metadata: Fields): Fields {
  const { activeChannelCount, activeChannels } = countActiveChannelsFromVolume(entries);
  return {
    channelVolumeData: entries,
    overtalkRegions: regions,
    channelCount: entries.length,
    activeChannelCount,
    activeChannels,
    durationSec,
    suggestedChannelGains: computeChannelGainsFromPeakRms(entries),
    rmsMode: mode,
    splitStrategy: metadata.splitStrategy,
    channelChunkPathCounts: chunkPathCounts(metadata),
  };
}

function toEntries(results: readonly ChannelRmsDto[], durationSec: number): { entries: ChannelVolumeEntry[]; durationSec: number } {
  let duration = durationSec;
  const entries = results.map((result, ch) => {
    const rms = (Array.isArray(result?.rms) ? result.rms : []).map((v) => (typeof v === "number" && Number.isFinite(v) ? v : 0));
    if (duration === 0 && positive(result?.duration) > 0) duration = result.duration as number;
    console.log(`${TAG}   ch${ch}: ${rms.length} RMS bins, duration=${oneDecimal(positive(result?.duration))}s, peak=${channelPeak(rms).toFixed(4)}`);
    return { ch, rms };
  });
  console.log(`${TAG} channelVolumeData built: ${entries.length} channels, durationSec=${oneDecimal(duration)}`);
  return { entries, durationSec: duration };
}

function overtalk(entries: ChannelVolumeEntry[], durationSec: number): OvertalkRegion[] {
  const regions = computeOvertalkRegions(entries, durationSec);
  console.log(`${TAG} Overtalk regions detected: ${regions.length}`, regions.slice(0, 5));
  return regions;
}

function stitched(metadata: Fields, channelPaths: string[], maxBins: number, totalDurationSec: number, id: string, trace: { transcriptId?: string; meta: Fields }) {
  console.log(`${TAG} all-channel stitch invoke (${channelPaths.length} channels)`);
  return withPerfTrace(
    "rms.all_channel_stitch",
    () =>
      invokeComputeAllStitchedChannelRmsBins({
        channelChunkPaths: chunkPathLists(metadata),
        channelFallbackPaths: channelPaths,
        maxBins,
        totalDurationSec,
        transcriptId: id || null,
      }),
    trace,
  );
}

async function measure(input: StepInput): Promise<{ data: unknown; metadata: Fields; error?: string }> {
  const split = input.data as ChannelSplitOutput;
  const channelPaths = Array.isArray(split?.channelPaths) ? split.channelPaths : [];
  const id = (input.executionId ?? "").trim();
  console.log(`${TAG} Starting — transcriptId=${id}`);
  console.log(`${TAG} allMixPath:`, split?.allMixPath);
  console.log(`${TAG} channelPaths (${channelPaths.length}):`, channelPaths);
  if (channelPaths.length === 0) {
    console.warn(`${TAG} No channel paths — skipping volume analysis`);
    return { data: input.data, metadata: { channelVolumeData: [], overtalkRegions: [] } };
  }

  const metadata = input.metadata ?? {};
  const manifestDurationSec = positive(metadata.totalDurationSec);
  const recordingPaths = recordingPathsOf(metadata);
  const mode: RmsMode = recordingPaths.length > 0 ? "recording" : shouldUseChunkStitchRms(metadata) ? "chunk_stitch" : "full_file";
  const knownDurationSec = manifestDurationSec || probedDurationSec(split);
  const maxBins = knownDurationSec > 0 ? volumeBinsForDuration(knownDurationSec) : UNKNOWN_LENGTH_BINS;
  console.log(`${TAG} RMS mode=${mode} channels=${channelPaths.length} maxBins=${maxBins} manifestDurationSec=${oneDecimal(manifestDurationSec)}`);
  let durationSec = manifestDurationSec;
  let results: ChannelRmsDto[] = [];

  if (mode === "recording" || mode === "chunk_stitch") {
    const trace = { transcriptId: id || undefined, meta: { channelCount: channelPaths.length } };
    const reply =
      mode === "recording"
        ? await withPerfTrace(
            "rms.recording_channels",
            () => computeRecordingChannelLevels({ recordingPaths, maxBins, totalDurationSec: manifestDurationSec, transcriptId: id || null }),
            trace,
          )
        : await stitched(metadata, channelPaths, maxBins, manifestDurationSec, id, trace);
    if (reply.persisted && id) {
      console.log(`${TAG} core stored channelVolumeData for transcript ${id}; reading it back`);
      // the editor form of the row carries no curves
      const stored = channelVolumeFromTranscriptRow(await getTranscript(id, { full: true, force: true }));
      if (stored.length > 0) {
        if (positive(reply.durationSec) > 0) durationSec = reply.durationSec;
        const regions = overtalk(stored, durationSec);
        await updateTranscriptOvertalkRegions(id, JSON.stringify(regions));
        return { data: input.data, metadata: successMetadata({ entries: stored, regions, durationSec }, mode, metadata) };
      }
    }
    results = reply.channels ?? [];
    if (positive(reply.durationSec) > 0) durationSec = reply.durationSec;
  } else {
    const measureChannel = (i: number, bins: number) =>
      withPerfTrace("rms.ffmpeg", () => computeChannelRmsBins(channelPaths[i], bins), { transcriptId: id || undefined, meta: { channel: i, filePath: baseName(channelPaths[i]) } });
    let bins = maxBins;
    for (const [i, path] of channelPaths.entries()) {
      console.log(`${TAG}   ch${i}: full file ${path}`);
      let result = await measureChannel(i, bins);
      // with the length unknown beforehand, the first channel's curve tells it, and is measured again in fixed-width bins
      if (i === 0 && knownDurationSec === 0 && positive(result?.duration) > 0) {
        bins = volumeBinsForDuration(result.duration as number);
        if (bins !== maxBins) result = await measureChannel(0, bins);
      }
      results.push(result);
    }
  }

  const built = toEntries(results, durationSec);
  if (!built.entries.some((entry) => entry.rms.length > 0)) {
    console.error(ALL_EMPTY);
    return {
      data: input.data,
      metadata: { channelVolumeData: [], overtalkRegions: [], rmsMode: mode, splitStrategy: metadata.splitStrategy, channelChunkPathCounts: chunkPathCounts(metadata), channelCount: 0 },
      error: ALL_EMPTY,
    };
  }
  const analysis = { entries: built.entries, regions: overtalk(built.entries, built.durationSec), durationSec: built.durationSec };
  if (id) {
    console.log(`${TAG} Saving channelVolumeData + overtalkRegions to transcript ${id}…`);
    await updateTranscriptChannelVolumeData(id, JSON.stringify(analysis.entries));
    await updateTranscriptOvertalkRegions(id, JSON.stringify(analysis.regions));
    console.log(`${TAG} ✓ Saved successfully`);
  } else {
    console.warn(`${TAG} No transcriptId — channel volume data NOT persisted`);
  }
  return { data: input.data, metadata: successMetadata(analysis, mode, metadata) };
}

/** @public */
export class ChannelVolumeAnalysisStep implements RecipeStep {
  id = "channel-volume-analysis";
  name = "Channel Volume Analysis";
  inputType = "ChannelSplitOutput";
  outputType = "ChannelSplitOutput";
  dependsOn = ["chunk-manifest-to-channel-split-adapter"];
  ui = { label: "Channel Vol", colorClass: "bg-indigo-600" };

  async run(input: StepInput) {
    const ids = { stepId: this.id, executionId: input.executionId };
    try {
      const { data, metadata, error } = await measure(input);
      return createStepOutput(data, { ...ids, metadata, error });
    } catch (error) {
      const message = errorText(error);
      console.error(`${TAG} FAILED:`, message);
      return createStepOutput(input.data, { ...ids, metadata: { channelVolumeData: [], overtalkRegions: [], error: message }, error: message });
    }
  }
}
