// Typed transcript texts into tokens and speaker paragraphs. Tokens keep their punctuation; speaker
// labels ("THE COURT:") start paragraphs and stay in the token list, but are never timed by audio.
import type { TranscriptParagraph, TranscriptTextParse } from "./types";

const DEFAULT_SPEAKER = "Transcript";
const RESERVED_NAMES = new Set(["note", "exhibit", "page", "section", "chapter", "time", "date", "footnote"]);
const CLOCK_TIME = /^\d{1,2}(:\d{2})?$/;
const WEB_SCHEME = /^https?$/i;
const CAPITAL_NAME = /^[A-Z0-9 _\-]+$/;
const LABEL_TOKEN = /^[A-Za-z][A-Za-z0-9 _\-'.]{1,58}:$/;
const TIME_RANGE_AT_END = /\(\s*\d+(?:[:.]\d+)*\s*-\s*\d+(?:[:.]\d+)*\s*\)\s*$/;
const TURN_LINE = /^(?:START|END)\s+TURN\b/i;
const END_TURN = /^END\s+TURN\b/i;
const NAMED_TURN = /\sTURN\s+[A-Z0-9]+\s*$/i;
const SESSION_LINE = /^(?:START|END)\s+(?:OF\s+)?(?:RECORDING|TRANSCRIPT|SESSION)\b/i;
const MAX_WORDS_AFTER_MIXED_CASE_LABEL = 12;
const CLOSING_ANCHOR_MIN_TOKENS = 300;

export function splitTextTokens(text: string): string[] {
  return text.split(/\s+/).filter((t) => t.length > 0);
}

const wordCount = (text: string) => splitTextTokens(text).length;

function normalizeSpeakerLabel(label: string): string {
  return label.trim().replace(/\s+/g, " ").replace(/_+$/, "");
}

function isPlausibleSpeakerName(name: string): boolean {
  if (name.length < 2 || name.length > 60) return false;
  if (RESERVED_NAMES.has(name.toLowerCase())) return false;
  if (CLOCK_TIME.test(name) || WEB_SCHEME.test(name)) return false;
  if ((name.match(/\./g) ?? []).length > 1) return false;
  return wordCount(name) <= 8;
}

/** A line "NAME: rest" as its speaker and the rest; null when the line is plain text. */
function parseSpeakerLine(line: string): { speaker: string; rest: string } | null {
  const colon = line.indexOf(":");
  if (colon < 2) return null;
  const name = line.slice(0, colon).trim();
  if (!isPlausibleSpeakerName(name)) return null;
  const rest = line.slice(colon + 1).trim();
  if (wordCount(rest) > MAX_WORDS_AFTER_MIXED_CASE_LABEL && !CAPITAL_NAME.test(name)) return null;
  return { speaker: normalizeSpeakerLabel(name), rest };
}

export function isTurnBoundaryLine(line: string): boolean {
  if (TURN_LINE.test(line)) return TIME_RANGE_AT_END.test(line) || END_TURN.test(line) || NAMED_TURN.test(line);
  if (SESSION_LINE.test(line)) return TIME_RANGE_AT_END.test(line);
  return false;
}

export function isSpeakerLabelToken(token: string): boolean {
  const trimmed = token.trim();
  return LABEL_TOKEN.test(trimmed) && isPlausibleSpeakerName(trimmed.slice(0, -1));
}

/** @public */
export const withoutSpeakerLabels = (tokens: readonly string[]) => tokens.filter((t) => !isSpeakerLabelToken(t));
/** @public */
export const spokenTokensOfText = (text: string) => withoutSpeakerLabels(splitTextTokens(text));
export const countSpokenTokens = (tokens: readonly string[]) => withoutSpeakerLabels(tokens).length;
/** @public */
export const joinTokens = (tokens: readonly string[]) => tokens.join(" ");

/** Only long texts are anchored at their end as well as their start. */
export const usesClosingAnchor = (spokenTokenCount: number) => spokenTokenCount >= CLOSING_ANCHOR_MIN_TOKENS;

function edgeTokens(tokens: readonly string[], count: number, fromEnd: boolean): string[] {
  const spoken = withoutSpeakerLabels(tokens);
  if (spoken.length > 0) return fromEnd ? spoken.slice(-count) : spoken.slice(0, count);
  const n = Math.max(1, Math.min(count, tokens.length));
  return fromEnd ? tokens.slice(-n) : tokens.slice(0, n);
}

export const openingTokens = (tokens: readonly string[], count = 10) => edgeTokens(tokens, count, false);
export const closingTokens = (tokens: readonly string[], count = 10) => edgeTokens(tokens, count, true);

export function parseTranscriptText(input: string): TranscriptTextParse {
  const text = input.replace(/\r\n?/g, "\n").trim();
  if (!text) return { tokens: [], paragraphs: [], hasSpeakerLabels: false, speakers: [] };
  const paragraphs: TranscriptParagraph[] = [];
  let speaker = DEFAULT_SPEAKER;
  let buffer: string[] = [];
  let hasSpeakerLabels = false;
  const close = () => {
    const body = buffer.join("\n").trim();
    const tokens = splitTextTokens(body);
    if (tokens.length > 0) paragraphs.push({ speaker: normalizeSpeakerLabel(speaker), text: body, tokens });
    buffer = [];
  };
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (!line) {
      if (buffer.length > 0) buffer.push("");
      continue;
    }
    if (isTurnBoundaryLine(line)) continue;
    const label = parseSpeakerLine(line);
    if (label) {
      hasSpeakerLabels = true;
      close();
      speaker = label.speaker;
      if (label.rest) buffer.push(label.rest);
      continue;
    }
    buffer.push(line);
  }
  close();
  if (paragraphs.length === 0) {
    const tokens = splitTextTokens(text);
    return { tokens, paragraphs: tokens.length ? [{ speaker: DEFAULT_SPEAKER, text, tokens }] : [], hasSpeakerLabels: false, speakers: [] };
  }
  const speakers = [...new Set(paragraphs.map((p) => p.speaker))].filter((s) => s !== DEFAULT_SPEAKER);
  return { tokens: paragraphs.flatMap((p) => p.tokens), paragraphs, hasSpeakerLabels, speakers };
}
