// The transcript's audio chunks as a timeline: mix chunks (channel −1) and per-channel lists,
// each in chunk order, with lookups by global time.
import { useMemo } from "react";
import type { AudioChunkRow } from "../../client";

interface ChunkAt {
  chunk: AudioChunkRow;
  localTime: number;
  index: number;
}

export interface AudioChunkIndex {
  chunksByChannel: Map<number, AudioChunkRow[]>;
  mixChunks: AudioChunkRow[];
  totalDurationSec: number;
  getChunkAt(t: number, channel: number): ChunkAt | null;
  getMixChunkAt(t: number): ChunkAt | null;
  getNextChunk(channel: number, chunkIndex: number): AudioChunkRow | null;
}

function chunkAt(list: readonly AudioChunkRow[], t: number): ChunkAt | null {
  const index = list.findIndex((c) => c.globalStartSec <= t && t < c.globalEndSec);
  if (index >= 0) return { chunk: list[index], localTime: t - list[index].globalStartSec, index };
  const last = list[list.length - 1];
  if (last && t >= last.globalEndSec) return { chunk: last, localTime: Math.min(t - last.globalStartSec, last.durationSec), index: list.length - 1 };
  return null;
}

export function buildAudioChunkIndex(chunks: readonly AudioChunkRow[]): AudioChunkIndex {
  const groups = new Map<number, AudioChunkRow[]>();
  let totalDurationSec = 0;
  for (const c of chunks) {
    const list = groups.get(c.channelIndex);
    if (list) list.push(c);
    else groups.set(c.channelIndex, [c]);
    totalDurationSec = Math.max(totalDurationSec, c.globalEndSec);
  }
  for (const list of groups.values()) list.sort((a, b) => a.chunkIndex - b.chunkIndex);
  const mixChunks = groups.get(-1) ?? [];
  groups.delete(-1);
  const group = (channel: number) => (channel === -1 ? mixChunks : (groups.get(channel) ?? []));
  return {
    chunksByChannel: groups,
    mixChunks,
    totalDurationSec,
    getChunkAt: (t, channel) => chunkAt(group(channel), t),
    getMixChunkAt: (t) => chunkAt(mixChunks, t),
    getNextChunk: (channel, chunkIndex) => group(channel).find((c) => c.chunkIndex === chunkIndex + 1) ?? null,
  };
}

/** @public */
export function useAudioChunkIndex(chunks: readonly AudioChunkRow[]): AudioChunkIndex {
  return useMemo(() => buildAudioChunkIndex(chunks), [chunks]);
}
