// Speakers as the pipeline, the proofreader and the channel configuration name them: the
// placeholder test, display texts, relabelling from channel labels, dominant speakers, excerpts,
// suggestions and summary segments. Lists are never changed in place.
import { renamedSpeaker, stripBreakSigns } from "./words";

export interface ChannelLabelEntry {
  index: number;
  label: string;
  enabled?: boolean;
}

interface SpeakerWord {
  start: number;
  end: number;
  word: string;
  speaker?: string;
  channel?: number;
}

const PLACEHOLDERS = [
  /^speaker[_\s-]?\d+$/i,
  /^spk[_\s-]?\d+$/i,
  /^channel[_\s-]?\d+$/i,
  /^ch[_\s-]?\d+$/i,
  /^unknown( speaker)?$/i,
  /^other$/i,
];
const DEFAULT_CHANNEL_LABEL = /^(channel|ch|ch\.|track|mic|speaker)\s*\d+$/i;
const CHANNEL_TAG = /^channel_\d+$/i;

/** Break signs removed and trimmed; empty text for an absent speaker. */
export function cleanSpeaker(speaker: string | null | undefined): string {
  return stripBreakSigns(speaker ?? "").trim();
}

export function speakerLabelText(speaker: string | null | undefined): string {
  return cleanSpeaker(speaker) || "SPEAKER";
}

export function isPlaceholderSpeaker(speaker: string | null | undefined): boolean {
  const clean = cleanSpeaker(speaker);
  return clean === "" || PLACEHOLDERS.some((p) => p.test(clean));
}

/** @public */
export function isDefaultChannelLabel(label: string | null | undefined, index: number): boolean {
  const text = (label ?? "").trim();
  return text === "" || text === `Channel ${index + 1}` || DEFAULT_CHANNEL_LABEL.test(text);
}

/** A channel's speakers fit one label: at most one real name (the label itself) and no rival tags. */
function isCompatible(speakers: ReadonlySet<string>, label: string): boolean {
  if (speakers.size < 2) return true;
  const members = [...speakers];
  const names = members.filter((s) => !isPlaceholderSpeaker(s));
  const speakerTags = new Set(members.filter((s) => s.toLowerCase().startsWith("speaker_")));
  if (names.length >= 2 || speakerTags.size >= 2) return false;
  if (speakerTags.size > 0 && members.some((s) => CHANNEL_TAG.test(s))) return false;
  return names.length !== 1 || names[0] === label;
}

function speakersPerChannel(words: readonly SpeakerWord[]): Map<number, Set<string>> {
  const out = new Map<number, Set<string>>();
  for (const w of words) {
    if (typeof w.channel !== "number") continue;
    const clean = cleanSpeaker(w.speaker);
    if (!clean) continue;
    let set = out.get(w.channel);
    if (!set) out.set(w.channel, (set = new Set()));
    set.add(clean);
  }
  return out;
}

/** @public */
export function relabelWordsFromChannelLabels<W extends SpeakerWord>(
  words: readonly W[],
  channelConfig: readonly ChannelLabelEntry[],
  options: { prevChannelConfig?: readonly ChannelLabelEntry[]; onlyReplacePlaceholders?: boolean } = {},
): readonly W[] {
  if (words.length === 0 || channelConfig.length === 0) return words;
  const labels = new Map<number, string>();
  for (const entry of channelConfig) {
    const label = (entry.label ?? "").trim();
    if (label && !isDefaultChannelLabel(label, entry.index)) labels.set(entry.index, label);
  }
  if (labels.size === 0) return words;
  const previous = (index: number) =>
    (options.prevChannelConfig?.find((e) => e.index === index)?.label ?? "").trim() || `Channel ${index + 1}`;
  const perChannel = speakersPerChannel(words);
  let changed = false;
  const out = words.map((w) => {
    if (typeof w.channel !== "number") return w;
    const label = labels.get(w.channel);
    if (label === undefined) return w;
    const raw = w.speaker ?? "";
    const clean = cleanSpeaker(raw);
    const channelName = `Channel ${w.channel + 1}`;
    const placeholder = isPlaceholderSpeaker(raw);
    const speakers = perChannel.get(w.channel) ?? new Set<string>();
    if (speakers.size >= 2 && (!isCompatible(speakers, label) || (!placeholder && clean !== channelName))) return w;
    const replaceable = options.onlyReplacePlaceholders
      ? placeholder || clean === channelName
      : placeholder || clean === previous(w.channel) || clean === channelName;
    if (!replaceable || clean === label) return w;
    changed = true;
    return { ...w, speaker: renamedSpeaker(raw, label) };
  });
  return changed ? out : words;
}

/** @public */
export function channelHasMixedSpeakers(words: readonly SpeakerWord[]): boolean {
  const names = new Map<number, Set<string>>();
  for (const w of words) {
    if (typeof w.channel !== "number" || isPlaceholderSpeaker(w.speaker)) continue;
    let set = names.get(w.channel);
    if (!set) names.set(w.channel, (set = new Set()));
    set.add(cleanSpeaker(w.speaker));
    if (set.size >= 2) return true;
  }
  return false;
}

/** Seconds of speech per named speaker per channel, in the order the speakers first appear. */
function namedSpeechPerChannel(words: readonly SpeakerWord[]): Map<number, Map<string, number>> {
  const out = new Map<number, Map<string, number>>();
  for (const w of words) {
    if (typeof w.channel !== "number" || w.channel < 0 || isPlaceholderSpeaker(w.speaker)) continue;
    const seconds = Math.max(0, w.end - w.start) || 0.01;
    let totals = out.get(w.channel);
    if (!totals) out.set(w.channel, (totals = new Map()));
    const name = cleanSpeaker(w.speaker);
    totals.set(name, (totals.get(name) ?? 0) + seconds);
  }
  return out;
}

/** The first speaker to reach the highest total, with that total and the channel's sum. */
function topSpeaker(totals: Map<string, number>): { name: string; seconds: number; sum: number } | null {
  let best: { name: string; seconds: number } | null = null;
  let sum = 0;
  for (const [name, seconds] of totals) {
    sum += seconds;
    if (!best || seconds > best.seconds) best = { name, seconds };
  }
  return best && { ...best, sum };
}

/** @public */
export function dominantSpeakerPerChannel(
  words: readonly SpeakerWord[],
  options: { minDominantDurationSec?: number; minDominantShare?: number } = {},
): (string | undefined)[] {
  const { minDominantDurationSec = 4, minDominantShare = 0.55 } = options;
  const perChannel = namedSpeechPerChannel(words);
  if (perChannel.size === 0) return [];
  const highest = Math.max(...perChannel.keys());
  return Array.from({ length: highest + 1 }, (_, channel) => {
    const top = topSpeaker(perChannel.get(channel) ?? new Map());
    if (!top) return undefined;
    return top.seconds >= minDominantDurationSec && top.seconds >= minDominantShare * top.sum ? top.name : undefined;
  });
}

/** @public */
export function channelSpeechExcerpts(
  words: readonly (SpeakerWord & { text?: string })[],
  channelCount: number,
  options: { maxWordsPerChannel?: number; maxCharsPerChannel?: number } = {},
): Map<number, string> {
  const { maxWordsPerChannel = 120, maxCharsPerChannel = 900 } = options;
  const out = new Map<number, string>();
  if (words.length === 0 || channelCount <= 0) return out;
  const named = namedSpeechPerChannel(words);
  for (let channel = 0; channel < channelCount; channel += 1) {
    const texts: string[] = [];
    let length = 0;
    const own = words
      .filter((w) => w.channel === channel && (w.word || w.text || "").trim() !== "")
      .sort((a, b) => a.start - b.start)
      .slice(0, maxWordsPerChannel);
    for (const w of own) {
      const text = (w.word || w.text || "").trim();
      if (length + text.length + 1 > maxCharsPerChannel) break;
      length += text.length + 1;
      texts.push(text);
    }
    if (texts.length === 0) continue;
    const tag = topSpeaker(named.get(channel) ?? new Map())?.name;
    const lines = [`Speech excerpt: ${texts.join(" ")}`];
    if (tag) lines.push(`Dominant speaker tag on this channel: ${tag}`);
    out.set(channel, lines.join("\n"));
  }
  return out;
}

/** @public */
export function mergeLabelLists(
  primary: readonly (string | null | undefined)[],
  secondary: readonly (string | null | undefined)[],
): (string | undefined)[] {
  return Array.from({ length: Math.max(primary.length, secondary.length) }, (_, i) => {
    const first = (primary[i] ?? "").trim();
    if (first) return first;
    return (secondary[i] ?? "").trim() || undefined;
  });
}

/** @public */
export function speakerSuggestions(input: {
  words: readonly SpeakerWord[];
  speakerParagraphs: readonly { speaker: string }[];
  channelLabels?: readonly (string | null | undefined)[];
  handoffContext?: { suggestedSpeaker?: string; handoffBlockIndex?: number } | null;
}): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const offer = (speaker: string | null | undefined) => {
    if (isPlaceholderSpeaker(speaker)) return;
    const text = speakerLabelText(speaker);
    const key = text.toLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    out.push(text);
  };
  offer(input.handoffContext?.suggestedSpeaker);
  for (const w of input.words) offer(w.speaker);
  for (const p of input.speakerParagraphs) offer(p.speaker);
  for (const label of input.channelLabels ?? []) if ((label ?? "").trim()) offer(label);
  const after = input.handoffContext?.handoffBlockIndex;
  if (typeof after === "number") offer(input.speakerParagraphs[after + 1]?.speaker);
  return out;
}

export interface SpeakerSummarySegment {
  speaker: string;
  start: number;
  end: number;
  text: string;
  wordCount: number;
}

function storedSummarySegments(stepResultsJson: string | null | undefined): SpeakerSummarySegment[] | null {
  if (!stepResultsJson) return null;
  try {
    const steps: unknown = JSON.parse(stepResultsJson);
    if (!Array.isArray(steps)) return null;
    const entry = steps.find((s) => s && typeof s === "object" && (s as { stepId?: unknown }).stepId === "speaker-summary");
    const segments = entry?.metadata?.speakerSummary?.humanReadableTranscript?.segments;
    return Array.isArray(segments) && segments.length > 0 ? (segments as SpeakerSummarySegment[]) : null;
  } catch {
    return null;
  }
}

/** The pipeline's summary segments when stored, else runs of one speaker in the words. @public */
export function speakerSummarySegments(stepResultsJson: string | null | undefined, words: readonly SpeakerWord[]): SpeakerSummarySegment[] {
  const stored = storedSummarySegments(stepResultsJson);
  if (stored) return stored;
  const out: SpeakerSummarySegment[] = [];
  let run: SpeakerWord[] = [];
  const close = () => {
    if (run.length === 0) return;
    out.push({
      speaker: stripBreakSigns(run[0].speaker ?? ""),
      start: run[0].start,
      end: run[run.length - 1].end,
      text: run.map((w) => w.word).join(" "),
      wordCount: run.length,
    });
    run = [];
  };
  for (const w of words) {
    if (run.length > 0 && stripBreakSigns(run[0].speaker ?? "") !== stripBreakSigns(w.speaker ?? "")) close();
    run.push(w);
  }
  close();
  return out;
}

/** The start of the first word that starts in (t, t + window]. @public */
export function nextWordStartAfter(words: readonly { start: number }[], t: number, windowSec = 10): number | undefined {
  return words.find((w) => w.start > t && w.start <= t + windowSec)?.start;
}
