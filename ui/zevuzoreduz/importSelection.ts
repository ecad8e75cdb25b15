// What a selection of paths is, decided from the paths alone: packages to open, audio with a
// transcript text to align, pairs with subtitles, a choice for the upload dialog, or audio to
// open at once for listening.
import { fileExtension } from "./listModel";

const AUDIO_IMPORT_EXTENSIONS = ["trm", "mp3", "m4a", "wav"];
const TRANSCRIPT_TEXT_EXTENSIONS = ["txt", "docx", "pdf"];
const SUBTITLE_EXTENSIONS = ["srt", "vtt"];

const hasExtension = (list: readonly string[]) => (path: string) => list.includes(fileExtension(path));
const isAudioPath = hasExtension(AUDIO_IMPORT_EXTENSIONS);
const isTextPath = hasExtension(TRANSCRIPT_TEXT_EXTENSIONS);
const isSubtitlePath = hasExtension(SUBTITLE_EXTENSIONS);

export const filterAudioPaths = (paths: readonly string[]) => paths.filter(isAudioPath);
const transcriptTextPaths = (paths: readonly string[]) => paths.filter(isTextPath);
const isTavikPackagePath = (path: string) => path.toLowerCase().endsWith(".tavik");
export const allTavikPackages = (paths: readonly string[]) => paths.length > 0 && paths.every(isTavikPackagePath);

/** The last path component without its last extension; a leading dot is not an extension. */
export function fileStem(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export function pairAudioWithTranscriptText(paths: readonly string[]): { audioPaths: string[]; textPath: string } | null {
  const audio = filterAudioPaths(paths);
  const texts = transcriptTextPaths(paths);
  if (audio.length === 0 || texts.length === 0) return null;
  if (texts.length === 1) return { audioPaths: audio, textPath: texts[0] };
  for (const a of audio) {
    const text = texts.find((t) => fileStem(t) === fileStem(a));
    if (text) return { audioPaths: [a], textPath: text };
  }
  return null;
}

function isAudioPlusOneTextSelection(paths: readonly string[]): boolean {
  const audio = filterAudioPaths(paths).length;
  const texts = transcriptTextPaths(paths).length;
  return paths.length > 0 && audio >= 1 && texts === 1 && audio + texts === paths.length;
}

export function pairAudioWithSubtitle(paths: readonly string[]): { audioPath: string; subtitlePath: string } | null {
  const subtitles = paths.filter(isSubtitlePath);
  for (const a of filterAudioPaths(paths)) {
    const subtitle = subtitles.find((s) => fileStem(s) === fileStem(a));
    if (subtitle) return { audioPath: a, subtitlePath: subtitle };
  }
  return null;
}

/** Goes straight to the transcript-text import. */
export const isAudioWithTranscriptText = (paths: readonly string[]) => isAudioPlusOneTextSelection(paths);

/** Needs the upload dialog's choice. */
export function needsImportDialog(paths: readonly string[]): boolean {
  if (pairAudioWithSubtitle(paths)) return true;
  if (pairAudioWithTranscriptText(paths) && !isAudioPlusOneTextSelection(paths)) return true;
  return filterAudioPaths(paths).length > 1;
}

const TRM_POLICY_TIP = "TRM detected (4-channel). For per-channel control and best transcriptions, use Standard or Full Context.";

export interface ImportSelectionDescription {
  hasTrm: boolean;
  primaryFormat: string | null;
  audioCount: number;
  audioPaths: string[];
  policyTip: string | null;
}

export function describeImportSelection(paths: readonly string[]): ImportSelectionDescription {
  const audioPaths = filterAudioPaths(paths);
  const pool = audioPaths.length > 0 ? audioPaths : paths;
  const hasTrm = pool.some((p) => fileExtension(p) === "trm");
  const firstTrm = audioPaths.find((p) => fileExtension(p) === "trm");
  const primary = firstTrm ?? audioPaths[0];
  return {
    hasTrm,
    primaryFormat: primary ? fileExtension(primary) || null : null,
    audioCount: audioPaths.length,
    audioPaths,
    policyTip: hasTrm ? TRM_POLICY_TIP : null,
  };
}

export function formatLabel(extension: string | null | undefined): string | null {
  if (!extension || extension === "trm") return null;
  return extension.toUpperCase();
}
