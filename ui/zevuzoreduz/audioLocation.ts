import type { AudioLocation } from "../client";

const KNOWN_FORMATS = ["mp3", "m4a", "trm", "wav"];

function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function extension(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/**
 * mp3, m4a, trm or wav by extension; anything else is treated as mp3.
 * @public
 */
export function audioFormatOf(path: string): string {
  const ext = extension(path);
  return KNOWN_FORMATS.includes(ext) ? ext : "mp3";
}

export function createAudioLocationFromPath(path: string): AudioLocation {
  return {
    filePath: path,
    fileName: fileName(path),
    fileSize: 0,
    format: audioFormatOf(path),
    createdAt: new Date().toISOString(),
    metadata: { source: "file-upload", originalExtension: extension(path) },
  };
}

/** Resolves after the page has painted: two animation frames, then a zero-delay timer. */
export function yieldForTranscriptRecipeStart(): Promise<void> {
  return new Promise((resolve) => {
    const frame = globalThis.requestAnimationFrame ?? ((cb: () => void) => setTimeout(cb, 16));
    frame(() => frame(() => setTimeout(resolve, 0)));
  });
}
