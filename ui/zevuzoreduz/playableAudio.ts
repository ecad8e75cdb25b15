// Which stored audio path of a transcript the web view can play, for peaks and playback.

const PLAYABLE = /\.(mp3|m4a|wav|aac|flac|ogg|opus)$/i;
const VIDEO = /\.(avi|divx)$/i;

export function isPlayableAudioPath(path: string | null | undefined): boolean {
  const trimmed = (path ?? "").trim();
  return PLAYABLE.test(trimmed) && !VIDEO.test(trimmed);
}

function stripFileScheme(path: string): string {
  const trimmed = path.trim();
  return trimmed.startsWith("file://") ? trimmed.slice("file://".length) : trimmed;
}

function channelFilesObject(value: unknown): Record<string, unknown> | null {
  if (value && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  if (typeof value !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The mix, then each channel, then the row's address and source path: the first playable one. */
export function firstPlayableAudioPath(row: { channelFiles?: unknown; fileUrl?: unknown; sourceFilePath?: unknown } | null | undefined): string | null {
  if (!row) return null;
  const candidates: unknown[] = [];
  const files = channelFilesObject(row.channelFiles);
  if (files) {
    candidates.push(files.allMixPath, files.all_mix_path, files.all);
    for (const key of ["channelPaths", "channel_paths", "channels"]) {
      const list = files[key];
      if (Array.isArray(list)) candidates.push(...list);
    }
  }
  candidates.push(row.fileUrl, row.sourceFilePath);
  for (const candidate of candidates) {
    if (typeof candidate !== "string") continue;
    const path = stripFileScheme(candidate);
    if (path && isPlayableAudioPath(path)) return path;
  }
  return null;
}

/** Fewer bins per chunk as chunks grow in number, so a stitched waveform stays near 2000 bins. */
export function stitchedBinsPerChunk(chunkCount: number): number {
  return Math.min(500, Math.max(100, Math.floor(2000 / Math.max(1, chunkCount))));
}
