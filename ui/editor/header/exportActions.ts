// The editor header's export menu: what each entry writes and says. Texts are built when an entry
// is chosen, from the page's current words; what each wrote, or why it failed, is a page notice.
import {
  copyTavikDocument,
  revealTavikDocument,
  saveDocxFileWithDialog,
  saveTextFileWithDialog,
} from "../../client";
import type { ExportAction, ExportGroup } from "../../common/navbarStore";
import { type NoticeTone, showNotice } from "../../common/pageNotice";
import { wordsToSrt, wordsToVtt } from "../../document/subtitles";
import { buildSpeakerParagraphs } from "../document/paragraphs";
import type { ChannelLabelEntry } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";
import { compatibilityExportMessage, type ExportFormat, formatExportText, subtitleSpeakerLabel } from "./exportFiles";

export interface ExportSource {
  transcriptId: string;
  baseName: string;
  /** Where the save dialogs open: the recording's folder, when known. */
  folder: string | null;
  words: readonly EditorWord[];
  channelConfig: readonly ChannelLabelEntry[];
  format: ExportFormat;
}

/** The failure's own text (the core's errors arrive as plain strings), else the fallback. */
function failureText(error: unknown, fallback: string): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text.trim() ? text : fallback;
}

const say = (message: string, tone: NoticeTone = "info") => showNotice(message, tone);

async function reporting(task: () => Promise<unknown>, fallback: string): Promise<void> {
  try {
    await task();
  } catch (error) {
    say(failureText(error, fallback), "error");
  }
}

const openQuestion = (saved: string) => `${saved}\n\nOpen it now?`;

function speakerExportText(source: ExportSource): string {
  return formatExportText(buildSpeakerParagraphs([...source.words], source.channelConfig), source.format);
}

const subtitleOptions = (source: ExportSource) => ({ speakerLabel: subtitleSpeakerLabel(source.channelConfig) });

/** The subtitle file first (no question), then the Word document; a cancelled dialog ends it silently. */
async function exportVlcAndWord(source: ExportSource): Promise<void> {
  await reporting(async () => {
    const srtPath = await saveTextFileWithDialog(wordsToSrt(source.words, subtitleOptions(source)), `${source.baseName}.srt`, "srt", { defaultDirectory: source.folder });
    if (!srtPath) return;
    const docxPath = await saveDocxFileWithDialog(speakerExportText(source), `${source.baseName}.docx`, source.folder);
    if (!docxPath) return;
    say(compatibilityExportMessage(srtPath, docxPath));
  }, "Failed to export VLC + Word compatibility files");
}

async function copySpeakerText(source: ExportSource): Promise<void> {
  try {
    await navigator.clipboard.writeText(speakerExportText(source));
    say("Copied export text to clipboard");
  } catch {
    say("Failed to copy export text to clipboard", "error");
  }
}

function saveWithQuestion(source: ExportSource, content: string, fileName: string, extension: string, saved: string): Promise<void> {
  const options = { openAfterSave: true, openPromptMessage: openQuestion(saved), defaultDirectory: source.folder };
  return reporting(() => saveTextFileWithDialog(content, fileName, extension, options), "Failed to save file");
}

/** The menu entries for the page's transcript; `current` answers the page's latest words and settings. */
export function editorExportActions(current: () => ExportSource): (ExportAction | ExportGroup)[] {
  const action = (id: string, label: string, run: (source: ExportSource) => Promise<void>): ExportAction => ({
    id,
    label,
    onSelect: () => void run(current()),
  });
  return [
    action("copy-speaker-text", "Copy formatted text", copySpeakerText),
    action("save-speaker-txt", "Export Speakers .txt", (s) => saveWithQuestion(s, speakerExportText(s), `${s.baseName}_speakers.txt`, "txt", "Speakers .txt saved.")),
    action("reveal-tavik", "Reveal .tavik document", (s) => reporting(() => revealTavikDocument(s.transcriptId), "Failed to reveal .tavik document")),
    action("save-tavik-copy", "Save a copy…", (s) =>
      reporting(async () => {
        const written = await copyTavikDocument(s.transcriptId);
        if (written) say(`Copy saved: ${written}`);
      }, "Failed to save .tavik copy"),
    ),
    {
      id: "subtitles-submenu",
      label: "Subtitles",
      children: [
        action("save-srt", "Export .srt", (s) => saveWithQuestion(s, wordsToSrt(s.words, subtitleOptions(s)), `${s.baseName}.srt`, "srt", "SRT saved.")),
        action("save-vtt", "Export .vtt", (s) => saveWithQuestion(s, wordsToVtt(s.words, subtitleOptions(s)), `${s.baseName}.vtt`, "vtt", "VTT saved.")),
      ],
    },
    action("export-vlc-word", "VLC + Word (.srt + .docx)", exportVlcAndWord),
  ];
}
