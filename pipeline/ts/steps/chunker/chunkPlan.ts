// The multi-TRM chunker's bookkeeping: which TRM a chunk comes from, the store's chunk rows, the
// check of a channel split's answer, and a bounded parallel map for probes and splits.
import type { AudioChunkRow } from "../../../../ui/client";

export const SEGMENT_SECONDS = 900;
export const CHANNELS_PER_TRM = 4;
export const CHUNKER_TAG = "[multi-trm-channel-chunker]";

/** One TRM file of the joined recording, in processing order. */
export interface TrmSegmentManifestEntry {
  path: string;
  basename: string;
  globalStartSec: number;
  durationSec: number;
}

/** A chunk row for the store: the stored row's keys, then the source file. */
export type AudioChunkInsert = AudioChunkRow & { sourceFile: string | null };

/** The TRM whose span holds `startSec`, else the last one; null without TRM input. */
function sourceFileAt(startSec: number, trms: readonly TrmSegmentManifestEntry[]): string | null {
  if (trms.length === 0) return null;
  const holder = trms.find((t) => startSec >= t.globalStartSec && startSec < t.globalStartSec + t.durationSec);
  return (holder ?? trms[trms.length - 1]).path;
}

/**
 * Rows of one channel's chunks (−1: the mix). A chunk ends at the next 900 s mark or at the
 * probed total. When the segmenter yields one file more than the total implies (probe and
 * decoder disagree by a fraction of a second), that last row would end before it starts: it is
 * kept with its end at its start, duration 0.
 */
export function chunkRows(channelIndex: number, files: readonly string[], totalDurationSec: number, trms: readonly TrmSegmentManifestEntry[]): AudioChunkInsert[] {
  return files.map((filePath, chunkIndex) => {
    const globalStartSec = chunkIndex * SEGMENT_SECONDS;
    const globalEndSec = Math.max(globalStartSec, Math.min((chunkIndex + 1) * SEGMENT_SECONDS, totalDurationSec));
    return {
      channelIndex,
      chunkIndex,
      filePath,
      globalStartSec,
      globalEndSec,
      durationSec: globalEndSec - globalStartSec,
      sourceFile: sourceFileAt(globalStartSec, trms),
    };
  });
}

/** The first four channel files of a split answer, which must be four distinct paths. */
export function checkedChannelPaths(split: { channels?: unknown }, name: string): string[] {
  const channels = (Array.isArray(split.channels) ? split.channels : []).filter((c): c is string => typeof c === "string" && c.trim() !== "");
  if (channels.length < CHANNELS_PER_TRM) {
    throw new Error(
      `${CHUNKER_TAG} TRM split for "${name}" returned ${channels.length} channel(s); expected 4. Check ffmpeg/FTR decode — using the mix path for missing channels would collapse speaker assignment.`,
    );
  }
  const first = channels.slice(0, CHANNELS_PER_TRM);
  if (new Set(first).size !== CHANNELS_PER_TRM) {
    throw new Error(`${CHUNKER_TAG} TRM split for "${name}" returned duplicate channel paths; expected 4 distinct outputs.`);
  }
  return first;
}

/** The mix of a split answer: `all`, else `allMixPath`, else empty. */
export function splitMixPath(split: { all?: unknown; allMixPath?: unknown }): string {
  if (typeof split.all === "string" && split.all !== "") return split.all;
  return typeof split.allMixPath === "string" ? split.allMixPath : "";
}

/** At most `limit` operations at once; results in input order; the first failure fails the map. */
export async function boundedParallelMap<T, R>(items: readonly T[], limit: number, operation: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await operation(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(Math.max(1, limit), items.length) }, worker));
  return results;
}
