// Where each source chunk lies in the recording, and how the chunker's chunks group into the
// units that go to speech recognition, one prediction each.

/** The longest unit built from the chunker's chunks, in seconds. */
export const MAX_WHISPERX_BATCH_SECONDS = 2400;

export type ChunkStatus = "PENDING" | "RUNNING" | "COMPLETED" | "FAILED";

/** One per source chunk; the list is the transcript's chunk progress. */
export interface ChunkProgressEntry {
  chunkIndex: number;
  startSec: number;
  endSec: number;
  status: ChunkStatus;
  artifactPath: string;
  wordCount: number;
  error: string | null;
}

export interface TranscribeUnit {
  unitIndex: number;
  startSec: number;
  endSec: number;
  /** The file sent: a chunk's own file, or the join of several. */
  artifactPath: string;
  sourceChunkIndices: number[];
}

/**
 * Chunk i of length L spans [i × L, min((i + 1) × L, ⌈T⌉)]; a total of 0 leaves the end at
 * (i + 1) × L. A chunk past the total ends where it starts, never before.
 */
export function chunkProgressEntries(paths: readonly string[], segmentSeconds: number, totalSec: number): ChunkProgressEntry[] {
  const limit = totalSec > 0 ? Math.ceil(totalSec) : Number.POSITIVE_INFINITY;
  return paths.map((artifactPath, chunkIndex) => {
    const startSec = chunkIndex * segmentSeconds;
    const endSec = Math.max(startSec, Math.min((chunkIndex + 1) * segmentSeconds, limit));
    return { chunkIndex, startSec, endSec, status: "PENDING", artifactPath, wordCount: 0, error: null };
  });
}

const lengthOf = (chunk: ChunkProgressEntry) => Math.max(0, chunk.endSec - chunk.startSec);

/** Consecutive chunks, a new group whenever the next chunk would take the group past 2400 s. */
export function groupChunks(chunks: readonly ChunkProgressEntry[]): ChunkProgressEntry[][] {
  const groups: ChunkProgressEntry[][] = [];
  let length = 0;
  for (const chunk of chunks) {
    const current = groups.at(-1);
    if (current && length + lengthOf(chunk) <= MAX_WHISPERX_BATCH_SECONDS) {
      current.push(chunk);
      length += lengthOf(chunk);
    } else {
      groups.push([chunk]);
      length = lengthOf(chunk);
    }
  }
  return groups;
}

export function unitOf(unitIndex: number, chunks: readonly ChunkProgressEntry[], artifactPath: string): TranscribeUnit {
  return {
    unitIndex,
    startSec: chunks[0].startSec,
    endSec: chunks[chunks.length - 1].endSec,
    artifactPath,
    sourceChunkIndices: chunks.map((c) => c.chunkIndex),
  };
}
