// The rules of the page's channel configuration without React: the volume prompt a committed
// mixer change opens, the boost factor, the words after a channel is re-transcribed, the labels
// taken from suggestions, the auto-balance gains and the smart-channel reassignment.
import {
  argmaxWithGap,
  channelConfigVolumesAreDefault,
  type ChannelVolumeEntry,
  computeChannelGainsFromPeakRms,
  normalizeRelativeRms,
} from "../../../pipeline/ts";
import type { ChannelConfigEntry, SavedChannelEntry } from "../audio/multiChannelRules";
import type { EditorWord } from "../document/words";

const placeholderLabel = (index: number) => `Channel ${index + 1}`;

export interface VolumeCommit {
  channelIndex: number;
  toVolume: number;
  deltaPercent: number;
  anchor?: { x: number; y: number } | null;
}

export interface VolumePrompt {
  channelIndex: number;
  channelLabel: string;
  gainPercent: number;
  deltaPercent: number;
  anchor?: { x: number; y: number } | null;
}

/** A change of 40 % or more asks in the large prompt. */
const LARGE_PROMPT_DELTA = 40;

/** The prompt for a written volume commit, and which of the two prompts shows it. */
function volumePromptFor(commit: VolumeCommit, config: readonly ChannelConfigEntry[]): { prompt: VolumePrompt; size: "large" | "compact" } {
  const label = config.find((c) => c.index === commit.channelIndex)?.label?.trim() || placeholderLabel(commit.channelIndex);
  const gainPercent = Math.min(300, Math.max(1, Math.round(commit.toVolume * 100)));
  const prompt = { channelIndex: commit.channelIndex, channelLabel: label, gainPercent, deltaPercent: commit.deltaPercent, anchor: commit.anchor ?? null };
  return { prompt, size: Math.abs(commit.deltaPercent) >= LARGE_PROMPT_DELTA ? "large" : "compact" };
}

export type PromptPair = { large: VolumePrompt | null; compact: VolumePrompt | null };

const COMPACT_CLOSE_MS = 7000;

/**
 * The two volume prompts: a written commit opens one and closes the other; the compact one closes
 * by itself 7 s after it opened unless another prompt has replaced it meanwhile.
 */
export class VolumePrompts {
  private pair: PromptPair = { large: null, compact: null };
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly onChange: (pair: PromptPair) => void) {}

  get current(): PromptPair {
    return this.pair;
  }

  show(commit: VolumeCommit, config: readonly ChannelConfigEntry[]): void {
    const { prompt, size } = volumePromptFor(commit, config);
    this.set(size === "large" ? { large: prompt, compact: null } : { large: null, compact: prompt });
    if (size !== "compact") return;
    this.timer = setTimeout(() => {
      if (this.pair.compact === prompt) this.set({ ...this.pair, compact: null });
    }, COMPACT_CLOSE_MS);
  }

  close(size: "large" | "compact"): void {
    this.set({ ...this.pair, [size]: null });
  }

  closeAll(): void {
    this.set({ large: null, compact: null });
  }

  private set(pair: PromptPair): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.pair = pair;
    this.onChange(pair);
  }
}

export const boostFactor = (gainPercent: number) => Math.min(10, Math.max(0.01, gainPercent / 100));

/**
 * The file to export a channel from and the channel to take from it: a channel's own file is mono,
 * so it is read as its channel 0; only the multichannel file is read at the channel's index.
 */
export function boostSource(channelIndex: number, config: readonly ChannelConfigEntry[], allMixPath: string | null | undefined): { path: string; channelIndex: number } | null {
  const own = config.find((c) => c.index === channelIndex)?.path?.trim();
  const mix = allMixPath?.trim();
  if (own && own !== mix) return { path: own, channelIndex: 0 };
  const path = own || mix;
  return path ? { path, channelIndex } : null;
}

/** Every word not on the channel and the new words on it, sorted by start. */
export function replaceChannelWords(words: readonly EditorWord[], channelIndex: number, recognised: readonly EditorWord[]): EditorWord[] {
  const fresh = recognised.map((w) => ({ ...w, channel: channelIndex }));
  return [...words.filter((w) => w.channel !== channelIndex), ...fresh].sort((a, b) => a.start - b.start);
}

const isPlaceholder = (entry: { index: number; label?: string | null }) => {
  const label = (entry.label ?? "").trim();
  return label === "" || label === placeholderLabel(entry.index);
};

/** The configuration with placeholder labels replaced by their channel's suggestion, or null when none is. */
export function labelsFromSuggestions(config: readonly ChannelConfigEntry[], suggested: readonly (string | undefined)[]): ChannelConfigEntry[] | null {
  let changed = false;
  const next = config.map((c) => {
    const suggestion = (suggested[c.index] ?? "").trim();
    if (!isPlaceholder(c) || !suggestion || suggestion === c.label.trim()) return c;
    changed = true;
    return { ...c, label: suggestion };
  });
  return changed ? next : null;
}

/** The labels handed to the views: the configured one unless a placeholder, else the suggestion. */
export function channelLabelsFor(config: readonly ChannelConfigEntry[], suggested: readonly (string | undefined)[]): (string | undefined)[] {
  const length = Math.max(suggested.length, ...config.map((c) => c.index + 1));
  return Array.from({ length }, (_, i) => {
    const entry = config.find((c) => c.index === i);
    return entry && !isPlaceholder(entry) ? entry.label.trim() : suggested[i] || undefined;
  });
}

/** The balanced configuration from the recording's volume series, or null when it is not balanced. */
export function autoBalancedConfig(input: {
  config: readonly ChannelConfigEntry[];
  stored: readonly SavedChannelEntry[];
  series: readonly ChannelVolumeEntry[] | null | undefined;
  multiChannelAudio: boolean;
  channelPathCount: number;
}): ChannelConfigEntry[] | null {
  const { config, stored, series } = input;
  if (!series || series.length === 0 || config.length < 2) return null;
  if (!input.multiChannelAudio && input.channelPathCount < 4) return null;
  if (!channelConfigVolumesAreDefault(config) || (stored.length > 0 && !channelConfigVolumesAreDefault(stored))) return null;
  const gains = computeChannelGainsFromPeakRms(series);
  if (!Object.values(gains).some((g) => Math.abs(g - 1) > 0.01)) return null;
  return config.map((c) => (typeof gains[c.index] === "number" ? { ...c, volume: gains[c.index] } : c));
}

const SMART_STEP = 52;
const SMART_THRESHOLD = 1800;
const SMART_PAUSE_MS = 4000;
const SMART_WINDOW_SEC = 0.35;

/**
 * Smart audio channels: while exactly one channel is heard and clearly the loudest, the words
 * around the playhead move to it once the evidence has built up, at most once per 4 s.
 */
export function createSmartChannelTracker() {
  let accumulator = 0;
  let lastReassignAt = -Infinity;
  return {
    /** One live-level report; returns the reassigned words when any moved. */
    report(input: {
      levels: readonly number[];
      enabled: readonly number[];
      on: boolean;
      playing: boolean;
      time: number;
      now: number;
      words: readonly EditorWord[];
    }): EditorWord[] | null {
      if (!input.on || !input.playing || input.enabled.length !== 1) {
        accumulator = 0;
        return null;
      }
      const channel = input.enabled[0];
      const masked = [0, 1, 2, 3].map((i) => (i === channel ? (input.levels[i] ?? 0) : 0));
      const best = argmaxWithGap(normalizeRelativeRms(masked));
      if (!best || best.winner !== channel || best.margin < 0.25 || (input.levels[channel] ?? 0) < 0.03) {
        accumulator = 0;
        return null;
      }
      accumulator += SMART_STEP;
      if (accumulator < SMART_THRESHOLD || input.now - lastReassignAt < SMART_PAUSE_MS) return null;
      accumulator = 0;
      let changed = false;
      const next = input.words.map((w) => {
        if (!(w.end > input.time - SMART_WINDOW_SEC && w.start < input.time + SMART_WINDOW_SEC) || w.channel === channel) return w;
        changed = true;
        return { ...w, channel };
      });
      if (!changed) return null;
      lastReassignAt = input.now;
      return next;
    },
  };
}
