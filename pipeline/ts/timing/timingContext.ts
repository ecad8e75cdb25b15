// What the timing checks and the alignment steps know about the recording: its files, the
// channels' level curves, overtalk, the speech activity and the duration, gathered from the run
// metadata and, for the activity, from the stored transcript when the run has none.
import { getTranscript } from "../../../ui/client";
import { type ActivityAnalysisJson, parseActivityAnalysisFromJson, parseActivityAnalysisFromTranscript, parsedActivityToOutput } from "../../../ui/common/activityAnalysis";
import { type ChannelVolumeEntry, type OvertalkRegion, parseChannelVolumeFromMetadata, parseOvertalkRegionsFromMetadata } from "../channels/channelLevels";

type Fields = Record<string, unknown>;

export interface TimingContext {
  allMixPath?: string;
  channelPaths: string[];
  channelVolumeData?: ChannelVolumeEntry[];
  overtalkRegions: OvertalkRegion[];
  activityAnalysis?: ActivityAnalysisJson;
  /** 0 when unknown. */
  totalDurationSec: number;
}

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : undefined);
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : undefined);
const positive = (value: unknown) => (typeof value === "number" && value > 0 ? value : undefined);

export function resolveTimingContext(metadata: Fields | undefined): TimingContext {
  const meta = metadata ?? {};
  const files = isFields(meta.channelFiles) ? meta.channelFiles : {};
  const parsed = parseActivityAnalysisFromJson(meta.activityAnalysis);
  return {
    allMixPath: text(files.allMixPath) ?? text(meta.joinedMixPath) ?? text(meta.audioFilePath),
    channelPaths: texts(files.channelPaths) ?? texts(meta.joinedChannelPaths) ?? [],
    channelVolumeData: parseChannelVolumeFromMetadata(meta),
    overtalkRegions: parseOvertalkRegionsFromMetadata(meta),
    activityAnalysis: parsed ? parsedActivityToOutput(parsed) : undefined,
    totalDurationSec: positive(files.totalDurationSec) ?? positive(meta.totalDurationSec) ?? positive(meta.durationSec) ?? 0,
  };
}

/** The context, with the stored activity analysis (full row) when the run has none; read failures count as none. */
export async function resolveTimingContextAsync(metadata: Fields | undefined, transcriptId: string | undefined): Promise<TimingContext> {
  const context = resolveTimingContext(metadata);
  if (context.activityAnalysis || !transcriptId) return context;
  try {
    const stored = parseActivityAnalysisFromTranscript(await getTranscript(transcriptId, { full: true, force: true }));
    return stored ? { ...context, activityAnalysis: parsedActivityToOutput(stored) } : context;
  } catch {
    return context;
  }
}
