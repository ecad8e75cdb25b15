// SubRip and WebVTT text: parsed into cues and timed words for imports, built from words for
// exports. Parsing never fails: blocks and lines that do not match are skipped.
import type { WordJson } from "../../pipeline/ts";

export interface SubtitleCue {
  start: number;
  end: number;
  text: string;
}

// hh:mm:ss,mmm (or .mmm) --> hh:mm:ss,mmm; anything after the second time is ignored.
const TIMING = /^(\d{2}):(\d{2}):(\d{2})[,.](\d{3})\s*-->\s*(\d{2}):(\d{2}):(\d{2})[,.](\d{3})/;

function seconds(h: string, m: string, s: string, ms: string): number {
  return Number(h) * 3600 + Number(m) * 60 + Number(s) + Number(ms) / 1000;
}

function timing(line: string): { start: number; end: number } | null {
  const t = TIMING.exec(line.trim());
  if (!t) return null;
  return { start: seconds(t[1], t[2], t[3], t[4]), end: seconds(t[5], t[6], t[7], t[8]) };
}

export function parseSrtCues(text: string): SubtitleCue[] {
  const cues: SubtitleCue[] = [];
  for (const block of text.replace(/\r\n?/g, "\n").split(/\n\s*\n/)) {
    const lines = block.split("\n").filter((l) => l.trim() !== "");
    if (lines.length < 2) continue;
    const time = timing(lines[1]);
    if (!time) continue;
    const body = lines.slice(2).map((l) => l.trim()).join(" ");
    if (body) cues.push({ ...time, text: body });
  }
  return cues;
}

export function parseVttCues(text: string): SubtitleCue[] {
  const cues: SubtitleCue[] = [];
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].trim();
    if (line === "" || /^webvtt/i.test(line)) continue;
    const time = timing(line);
    if (!time) continue;
    const body: string[] = [];
    while (i + 1 < lines.length && lines[i + 1].trim() !== "") body.push(lines[++i].trim());
    if (body.length) cues.push({ ...time, text: body.join(" ") });
  }
  return cues;
}

export function cuesToWords(cues: readonly SubtitleCue[]): WordJson[] {
  const words: WordJson[] = [];
  for (const cue of cues) {
    const parts = cue.text.split(/\s+/).filter(Boolean);
    const length = Math.max(0, cue.end - cue.start);
    parts.forEach((word, i) => {
      const last = i === parts.length - 1;
      words.push({
        word,
        start: cue.start + (i * length) / parts.length,
        end: last ? cue.end : cue.start + ((i + 1) * length) / parts.length,
        speaker: null,
        confidence: null,
        punctuation: null,
        isFiller: false,
        isCorrected: false,
      });
    });
  }
  return words;
}

export interface CueOptions<W> {
  maxDurationSec?: number;
  maxChars?: number;
  speakerLabel?: (word: W) => string | null | undefined;
}

interface TimedWord {
  word: string;
  start: number;
  end: number;
}

function joinWords(words: readonly string[]): string {
  return words.join(" ").replace(/ +([,.!?;:])/g, "$1");
}

export function buildSubtitleCues<W extends TimedWord>(words: readonly W[], options: CueOptions<W> = {}): SubtitleCue[] {
  const maxDuration = options.maxDurationSec ?? 4;
  const maxChars = options.maxChars ?? 84;
  const label = (w: W) => (options.speakerLabel?.(w) ?? "").trim();
  const cues: SubtitleCue[] = [];
  let current: W[] = [];

  const text = (group: readonly W[]) => {
    const body = joinWords(group.map((w) => w.word));
    if (!options.speakerLabel) return body.trim();
    return `${label(group[0]) || "Speaker"}: ${body}`.trim();
  };
  const close = () => {
    if (current.length === 0) return;
    cues.push({ start: current[0].start, end: current[current.length - 1].end, text: text(current) });
    current = [];
  };

  for (const word of words) {
    if (current.length > 0) {
      const speakerChanged = options.speakerLabel !== undefined && label(word) !== label(current[current.length - 1]);
      const tooLong = text([...current, word]).length > maxChars;
      const tooSlow = word.end - current[0].start > maxDuration;
      if (speakerChanged || tooLong || tooSlow) close();
    }
    current.push(word);
  }
  close();
  return cues;
}

function timestamp(sec: number, separator: "," | "."): string {
  const totalMs = Math.max(0, Math.round(sec * 1000));
  const ms = totalMs % 1000;
  const s = Math.floor(totalMs / 1000) % 60;
  const m = Math.floor(totalMs / 60000) % 60;
  const h = Math.floor(totalMs / 3600000);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(h)}:${two(m)}:${two(s)}${separator}${String(ms).padStart(3, "0")}`;
}

function cuesToSrt(cues: readonly SubtitleCue[]): string {
  return cues
    .map((c, i) => `${i + 1}\n${timestamp(c.start, ",")} --> ${timestamp(c.end, ",")}\n${c.text}\n`)
    .join("\n");
}

function cuesToVtt(cues: readonly SubtitleCue[]): string {
  const body = cues.map((c) => `${timestamp(c.start, ".")} --> ${timestamp(c.end, ".")}\n${c.text}`).join("\n\n");
  return `WEBVTT\n\n${body}\n`;
}

export function wordsToSrt<W extends TimedWord>(words: readonly W[], options?: CueOptions<W>): string {
  return cuesToSrt(buildSubtitleCues(words, options));
}

export function wordsToVtt<W extends TimedWord>(words: readonly W[], options?: CueOptions<W>): string {
  return cuesToVtt(buildSubtitleCues(words, options));
}

export interface TemplateParagraph {
  speaker: string;
  start: number;
  words: readonly { word: string }[];
}

function clock(sec: number): string {
  const whole = Math.max(0, Math.floor(sec));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(whole / 3600))}:${two(Math.floor(whole / 60) % 60)}:${two(whole % 60)}`;
}

export function formatParagraphsWithTemplate(
  paragraphs: readonly TemplateParagraph[],
  template: string,
  options: { blankLineBetweenParagraphs?: boolean } = {},
): string {
  const pattern = template.replace(/<newline>/gi, "\n");
  const blocks: string[] = [];
  for (const p of paragraphs) {
    const text = p.words.map((w) => w.word).join(" ");
    if (!text) continue;
    blocks.push(
      pattern
        .replaceAll("{speakerName}", () => p.speaker)
        .replaceAll("{text}", () => text)
        .replaceAll("{timestamp}", () => clock(p.start)),
    );
  }
  return blocks.join(options.blankLineBetweenParagraphs ? "\n\n" : "\n");
}
