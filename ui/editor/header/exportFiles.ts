// What the editor's exports write: the file base name, the speaker-formatted text, the subtitle
// speaker of a word and the message after the two-file compatibility export. Pure.
import type { AudioChunkRow } from "../../client";
import { formatParagraphsWithTemplate, type TemplateParagraph } from "../../document/subtitles";
import { placeholderChannelLabel } from "../document/paragraphs";
import { type ChannelLabelEntry, cleanSpeaker } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";

const DEFAULT_EXPORT_TEMPLATE = "{speakerName}: {text}";

export interface ExportFormat {
  template: string;
  blankLineBetweenParagraphs: boolean;
}

export const DEFAULT_EXPORT_FORMAT: ExportFormat = { template: DEFAULT_EXPORT_TEMPLATE, blankLineBetweenParagraphs: false };

/** The user's export settings, the template trimmed; the defaults for what is missing. */
export function exportFormatOf(settings: { exportTemplate?: string | null; exportBlankLineBetweenParagraphs?: boolean | null } | null | undefined): ExportFormat {
  return {
    template: settings?.exportTemplate?.trim() || DEFAULT_EXPORT_TEMPLATE,
    blankLineBetweenParagraphs: settings?.exportBlankLineBetweenParagraphs === true,
  };
}

export function formatExportText(paragraphs: readonly TemplateParagraph[], format: ExportFormat): string {
  return formatParagraphsWithTemplate(paragraphs, format.template, { blankLineBetweenParagraphs: format.blankLineBetweenParagraphs });
}

// characters no file system takes, and control characters
const UNSAFE_RUN = /[<>:"/\\|?*\u0000-\u001f\u007f]+/g;
const pad = (n: number) => String(n).padStart(2, "0");

/**
 * The recordings the audio was joined from, by the chunks' source files: the mix chunks' when there
 * are any, else every chunk's. Chunks cut from one recording share it; a chunk without one was not
 * joined from several.
 */
function distinctSourceRecordings(chunks: readonly AudioChunkRow[]): number {
  const mix = chunks.filter((c) => c.channelIndex === -1);
  return new Set((mix.length > 0 ? mix : chunks).flatMap((c) => (c.sourceFile ? [c.sourceFile] : []))).size;
}

/**
 * The file name without its extension and with unsafe characters replaced, else "transcript"; a
 * recording joined from several files adds its local start "_YYYYMMDD-HHMM" when known and "_complete".
 */
export function exportBaseName(filename: string | null | undefined, chunks: readonly AudioChunkRow[], scheduledStartAt: string | null | undefined): string {
  const name = (filename ?? "").trim() || "transcript";
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  let base = stem.replace(UNSAFE_RUN, "_").trim() || "transcript";
  if (distinctSourceRecordings(chunks) > 1) {
    const start = scheduledStartAt ? new Date(scheduledStartAt) : null;
    if (start && !Number.isNaN(start.getTime())) {
      base += `_${start.getFullYear()}${pad(start.getMonth() + 1)}${pad(start.getDate())}-${pad(start.getHours())}${pad(start.getMinutes())}`;
    }
    base += "_complete";
  }
  return base;
}

/** A cue's speaker: the channel's label for a placeholder speaker on a labelled channel, else the cleaned speaker. */
export function subtitleSpeakerLabel(channelConfig: readonly ChannelLabelEntry[]): (word: EditorWord) => string {
  return (word) => placeholderChannelLabel(word, channelConfig) ?? cleanSpeaker(word.speaker);
}

export function compatibilityExportMessage(srtPath: string, docxPath: string): string {
  return [
    "Compatibility export saved.",
    "",
    "VLC subtitle:",
    srtPath,
    "",
    "Word document:",
    docxPath,
    "",
    "Tip: keep subtitle + audio in the same folder/base name for easiest VLC auto-detection.",
  ].join("\n");
}
