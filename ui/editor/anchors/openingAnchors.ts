// Opening anchors: where speech starts on each recorder track and the words heard there, as the
// user confirms them before the first proofreading pass. The records, the cards the panel shows,
// and the rebinding of an anchor to a phrase the user typed.
import { normalizeMatchToken } from "../../alignment/matching";
import { parseNotesJson } from "../../alignment/notes";
import { isSpeakerLabelToken, withoutSpeakerLabels } from "../../alignment/textParse";
import { openingWindow } from "../../alignment/windows";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { channelColor } from "../audio/waveformPrimitives";
import { type EditorWord, isFiniteNumber } from "../document/words";
import type { SuggestedLabels } from "../bind/channelNaming";

type OpeningAnchorSource = "asr-default" | "user-edited" | "alternate-slice";

export interface OpeningAnchor {
  /** The channel index, or null for the mix. */
  channelIndex: number | null;
  phrase: string;
  startSec: number;
  endSec: number;
  /** Global indices of the phrase's words. */
  wordIndices: number[];
  confirmedAt: string;
  source: OpeningAnchorSource;
}

export interface StoredOpeningAnchors {
  confirmedAt: string;
  anchors: OpeningAnchor[];
}

const NOTES_KEY = "openingAnchors";
const FIRST_WORDS = 8;
const MIX_COLOUR = "#94a3b8";

type AnchorWord = Pick<EditorWord, "word" | "start" | "end" | "channel" | "speaker">;

interface FirstWords {
  text: string;
  start: number;
  end: number;
  wordIndices: number[];
}

const hasChannel = (w: AnchorWord): w is AnchorWord & { channel: number } => isFiniteNumber(w.channel);
const byStart = <T extends { w: AnchorWord }>(list: T[]) => [...list].sort((a, b) => a.w.start - b.w.start);

function firstWordsOf(picked: { w: AnchorWord; i: number }[], text: string): FirstWords {
  const last = picked[picked.length - 1].w;
  return { text, start: picked[0].w.start, end: isFiniteNumber(last.end) ? last.end : last.start, wordIndices: picked.map((p) => p.i) };
}

/** The first (at most 8) words by start of every channel that has words, from one pass over the list. */
export function openingWordsByChannel(words: readonly AnchorWord[]): Map<number, FirstWords> {
  const groups = new Map<number, { w: AnchorWord; i: number }[]>();
  words.forEach((w, i) => {
    if (!hasChannel(w)) return;
    const group = groups.get(w.channel);
    if (group) group.push({ w, i });
    else groups.set(w.channel, [{ w, i }]);
  });
  const out = new Map<number, FirstWords>();
  for (const [channel, group] of groups) {
    const picked = byStart(group).slice(0, FIRST_WORDS);
    out.set(channel, firstWordsOf(picked, picked.map((p) => p.w.word).join(" ")));
  }
  return out;
}

/** Whether two words are told apart as two talkers: another channel, or another speaker named on both. */
function otherTalker(a: AnchorWord, b: AnchorWord): boolean {
  if (hasChannel(a) && hasChannel(b) && a.channel !== b.channel) return true;
  const [x, y] = [(a.speaker ?? "").trim(), (b.speaker ?? "").trim()];
  return x !== "" && y !== "" && x !== y;
}

/**
 * The words (in the given order) up to the first change of talker: another channel, another
 * speaker, or a speaker label after the first spoken word. The mix card names the words of one
 * talker; the next talker's words are not the first talker's opening.
 */
function firstTalkersRun<T extends { w: AnchorWord }>(picked: readonly T[]): T[] {
  const firstSpoken = picked.find((p) => !isSpeakerLabelToken(p.w.word));
  if (!firstSpoken) return [...picked];
  const run: T[] = [];
  let spoken = false;
  for (const p of picked) {
    const label = isSpeakerLabelToken(p.w.word);
    if (spoken && (label || otherTalker(firstSpoken.w, p.w))) break;
    spoken ||= !label;
    run.push(p);
  }
  return run;
}

/** The opening words of the whole recording: the first (at most 8) words with text of its first talker, labels left out of the phrase. */
function openingWordsOfMix(words: readonly AnchorWord[]): FirstWords | null {
  const picked = firstTalkersRun(byStart(words.flatMap((w, i) => (w.word.trim() ? [{ w, i }] : [])))).slice(0, FIRST_WORDS);
  if (picked.length === 0 || !isFiniteNumber(picked[0].w.start)) return null;
  const texts = picked.map((p) => p.w.word);
  const spoken = withoutSpeakerLabels(texts);
  return firstWordsOf(picked, (spoken.length > 0 ? spoken : texts).join(" "));
}

const anchorOf = (channelIndex: number | null, first: FirstWords, now: string): OpeningAnchor => ({
  channelIndex,
  phrase: first.text,
  startSec: first.start,
  endSec: first.end,
  wordIndices: first.wordIndices,
  confirmedAt: now,
  source: "asr-default",
});

/** One anchor per channel with words on a multichannel recording, else one for the mix (or none). */
export function buildOpeningAnchors(words: readonly AnchorWord[], channelCount: number, now = new Date().toISOString()): OpeningAnchor[] {
  const byChannel = openingWordsByChannel(words);
  if (byChannel.size > 0 && channelCount >= 2) {
    return [...byChannel.keys()].sort((a, b) => a - b).map((c) => anchorOf(c, byChannel.get(c) as FirstWords, now));
  }
  const mix = openingWordsOfMix(words);
  return mix ? [anchorOf(null, mix, now)] : [];
}

// ---- cards ----

export interface AnchorCardModel {
  key: string;
  channelIndex: number | null;
  channelLabel: string;
  anchor: OpeningAnchor;
  audioPath: string;
  colour: string;
}

const defaultLabel = (index: number) => `Channel ${index + 1}`;

export function anchorCards(anchors: readonly OpeningAnchor[], channels: readonly ChannelConfigEntry[], mixAudioPath: string, channelPaths: readonly string[]): AnchorCardModel[] {
  return anchors.map((anchor) => {
    const index = anchor.channelIndex;
    if (index === null) return { key: "mix", channelIndex: null, channelLabel: "Speaker", anchor, audioPath: mixAudioPath, colour: MIX_COLOUR };
    const label = channels.find((c) => c.index === index)?.label?.trim();
    return { key: `ch-${index}`, channelIndex: index, channelLabel: label || defaultLabel(index), anchor, audioPath: channelPaths[index] || mixAudioPath, colour: channelColor(index) };
  });
}

/** The name a card offers: the mix takes the first suggestion; a channel's stays hidden once the user named it otherwise. */
export function cardSuggestion(card: Pick<AnchorCardModel, "channelIndex">, currentLabel: string, suggested: SuggestedLabels): string | null {
  if (card.channelIndex === null) return (suggested[0] ?? "").trim() || null;
  const suggestion = (suggested[card.channelIndex] ?? "").trim();
  if (!suggestion) return null;
  const current = currentLabel.trim();
  return current === "" || current === defaultLabel(card.channelIndex) || current === suggestion ? suggestion : null;
}

export interface AnchorCardDraft {
  speakerLabel: string;
  /** The name the draft was seeded with: a name still equal to it was not typed by the user. */
  seededLabel: string;
  phrase: string;
  confirmed: boolean;
  anchor: OpeningAnchor;
  showAlternate: boolean;
  alternateStart: number;
  alternateEnd: number;
  alternatePhrase: string;
  alternateBusy: boolean;
  alternateError: string | null;
  alternateWarnings: string[];
}

export function initialDraft(card: AnchorCardModel, durationSec: number, suggested: SuggestedLabels): AnchorCardDraft {
  const window = openingWindow(durationSec, { firstSpeechStart: card.anchor.startSec });
  const speakerLabel = cardSuggestion(card, card.channelLabel, suggested) ?? card.channelLabel;
  return {
    speakerLabel,
    seededLabel: speakerLabel,
    phrase: card.anchor.phrase,
    confirmed: false,
    anchor: card.anchor,
    showAlternate: false,
    alternateStart: window.startSec,
    alternateEnd: window.endSec,
    alternatePhrase: "",
    alternateBusy: false,
    alternateError: null,
    alternateWarnings: [],
  };
}

/**
 * The drafts for new cards, the duration or the suggestions. A card that stays (same key, same
 * first words) keeps what the user typed, ticked or re-anchored; a name not typed takes the new
 * seed, and a closed alternate section the new window. (The duration and the suggestions arrive
 * while the panel is open; a fresh draft each time would drop a name just typed.)
 */
export function rebuildDrafts(
  previous: readonly { key: string; base: OpeningAnchor; draft: AnchorCardDraft }[],
  cards: readonly AnchorCardModel[],
  durationSec: number,
  suggested: SuggestedLabels,
): AnchorCardDraft[] {
  return cards.map((card) => {
    const fresh = initialDraft(card, durationSec, suggested);
    const kept = previous.find((p) => p.key === card.key && p.base.phrase === card.anchor.phrase && p.base.startSec === card.anchor.startSec)?.draft;
    if (!kept) return fresh;
    return {
      ...kept,
      speakerLabel: kept.speakerLabel === kept.seededLabel ? fresh.speakerLabel : kept.speakerLabel,
      seededLabel: fresh.seededLabel,
      alternateStart: kept.showAlternate ? kept.alternateStart : fresh.alternateStart,
      alternateEnd: kept.showAlternate ? kept.alternateEnd : fresh.alternateEnd,
    };
  });
}

// ---- rebinding ----

/** The anchor's own words: its channel's, or every word for the mix. */
export function anchorScope<W extends AnchorWord>(words: readonly W[], anchor: Pick<OpeningAnchor, "channelIndex">): { w: W; i: number }[] {
  return words.flatMap((w, i) => (anchor.channelIndex === null || w.channel === anchor.channelIndex ? [{ w, i }] : []));
}

/** The anchor moved onto the words (by start) that spell the typed phrase; without a match only the phrase changes. */
export function rebindAnchorPhrase(anchor: OpeningAnchor, phrase: string, words: readonly AnchorWord[], now = new Date().toISOString()): OpeningAnchor {
  const tokens = phrase.split(/\s+/).filter(Boolean);
  if (tokens.length === 0) return anchor;
  const scope = byStart(anchorScope(words, anchor).filter((p) => p.w.word.trim() !== ""));
  const matched: { w: AnchorWord; i: number }[] = [];
  for (const p of scope) {
    if (matched.length === tokens.length) break;
    const a = normalizeMatchToken(p.w.word);
    const b = normalizeMatchToken(tokens[matched.length]);
    if (a === b || a.startsWith(b) || b.startsWith(a)) matched.push(p);
  }
  const edited: OpeningAnchor = { ...anchor, phrase, source: "user-edited", confirmedAt: now };
  if (matched.length === 0) return edited;
  const last = matched[matched.length - 1].w;
  return {
    ...edited,
    startSec: isFiniteNumber(matched[0].w.start) ? matched[0].w.start : anchor.startSec,
    endSec: isFiniteNumber(last.end) ? last.end : anchor.endSec,
    wordIndices: matched.map((p) => p.i),
  };
}

/** "Continue proofreading": each card's anchor rebound to its phrase, and the names it gave. */
/** Each channel's enablement, by index: what "Play" on a card changes and leaving the panel restores. */
export type ChannelEnablement = ReadonlyMap<number, boolean>;

export const enablementOf = (config: readonly ChannelConfigEntry[]): ChannelEnablement => new Map(config.map((c) => [c.index, c.enabled]));

/** The configuration with the enablement it had before (channels added since keep theirs). */
export function withEnablement<E extends ChannelConfigEntry>(config: readonly E[], before: ChannelEnablement | null): E[] {
  if (!before) return [...config];
  return config.map((c) => {
    const enabled = before.get(c.index);
    return enabled === undefined || enabled === c.enabled ? c : { ...c, enabled };
  });
}

/**
 * The notes key of the enablement from before the first "Play": a Play's solo is stored with the
 * channel configuration at once, so what Skip or Continue gives back must outlive the visit.
 */
const BEFORE_PLAY_KEY = "openingAnchorsEnablementBeforePlay";

/** The stored enablement from before the first Play, or null when none is stored. */
export function enablementBeforePlayOf(notesJson: string | null | undefined): ChannelEnablement | null {
  const stored = parseNotesJson(notesJson)[BEFORE_PLAY_KEY];
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return null;
  const entries = Object.entries(stored as Record<string, unknown>).flatMap(([index, enabled]) =>
    /^\d+$/.test(index) && typeof enabled === "boolean" ? [[Number(index), enabled] as const] : [],
  );
  return entries.length > 0 ? new Map(entries) : null;
}

/** The notes with that enablement stored (null removes it); every other key kept. */
export function notesWithEnablementBeforePlay(notesJson: string | null | undefined, enablement: ChannelEnablement | null): string {
  const { [BEFORE_PLAY_KEY]: _dropped, ...rest } = parseNotesJson(notesJson);
  return JSON.stringify(enablement ? { ...rest, [BEFORE_PLAY_KEY]: Object.fromEntries(enablement) } : rest);
}

export function confirmCards<W extends EditorWord>(
  cards: readonly AnchorCardModel[],
  drafts: readonly AnchorCardDraft[],
  words: readonly W[],
  channelConfig: readonly ChannelConfigEntry[],
  now = new Date().toISOString(),
): { anchors: OpeningAnchor[]; channelConfig: ChannelConfigEntry[]; words: W[] } {
  let config = [...channelConfig];
  let named = [...words];
  const anchors = cards.map((card, k) => {
    const draft = drafts[k];
    const anchor = { ...rebindAnchorPhrase(draft.anchor, draft.phrase, named, now), confirmedAt: now };
    const name = draft.speakerLabel.trim();
    if (name && card.channelIndex !== null) config = config.map((c) => (c.index === card.channelIndex ? { ...c, label: name } : c));
    if (name && card.channelIndex === null) {
      // a phrase typed past the first talker's words still names only that talker's
      const own = new Set(firstTalkersRun(byStart(anchor.wordIndices.filter((i) => named[i] !== undefined).map((i) => ({ w: named[i], i })))).map((p) => p.i));
      named = named.map((w, i) => (own.has(i) ? { ...w, speaker: name } : w));
      if (config.length === 1) config = [{ ...config[0], label: name }];
    }
    return anchor;
  });
  return { anchors, channelConfig: config, words: named };
}

// ---- stored form ----

/** The anchors in the notes, when they count as confirmed. */
export function confirmedAnchorsOf(notesJson: string | null | undefined): StoredOpeningAnchors | null {
  const stored = parseNotesJson(notesJson)[NOTES_KEY] as Partial<StoredOpeningAnchors> | undefined;
  if (!stored || typeof stored !== "object" || !stored.confirmedAt || !Array.isArray(stored.anchors) || stored.anchors.length === 0) return null;
  return stored as StoredOpeningAnchors;
}

/** The notes with the confirmed anchors; every other key kept. */
export function notesWithAnchors(notesJson: string | null | undefined, anchors: readonly OpeningAnchor[], now: string): string {
  const record: StoredOpeningAnchors = { confirmedAt: now, anchors: anchors.map((a) => ({ ...a, confirmedAt: now })) };
  return JSON.stringify({ ...parseNotesJson(notesJson), [NOTES_KEY]: record });
}

/** Marks the anchors' words verified by hand; a word already verified by hand keeps its record. */
export function verifyAnchorWords<W extends EditorWord>(words: readonly W[], anchors: readonly OpeningAnchor[], now: string): W[] {
  const indices = new Set(anchors.flatMap((a) => a.wordIndices));
  return words.map((w, i) =>
    indices.has(i) && !(w.verified && w.confirmedAs === "manual") ? { ...w, verified: true, confirmed: true, confirmedAs: "manual", confirmedAt: now } : w,
  );
}
