// What a key press does to the transport: one decision over an event-like record, so the window
// listener and the tests read the same rules. Key repeats never act.
import { type EntryLike, isInTextEntry } from "../../common/textEntry";
import type { ChannelConfigEntry } from "./multiChannelRules";

export const PLAYBACK_SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4] as const;
const SPEED_MATCH = 0.001;
const RATE_KEY_STEP = 0.1;
const RATE_KEY_MIN = 0.5;
const RATE_KEY_MAX = 3;
const JKL_SEEK_SEC = 5;
const SLASH_SEEK_SEC = 2;
export const SKIP_BUTTON_SEC = 10;

/** The entry after the rate in the list, wrapping from the last; a rate not listed goes to the first. */
export function nextPlaybackSpeed(rate: number): number {
  const i = PLAYBACK_SPEEDS.findIndex((s) => Math.abs(s - rate) < SPEED_MATCH);
  return i < 0 ? PLAYBACK_SPEEDS[0] : PLAYBACK_SPEEDS[(i + 1) % PLAYBACK_SPEEDS.length];
}

/** "2×" for a whole rate, "1.25×" otherwise. */
export function playbackSpeedLabel(rate: number): string {
  const whole = Math.round(rate);
  return `${Math.abs(rate - whole) < SPEED_MATCH ? whole : rate}×`;
}

/** A seek by `delta` held within [0, duration]; with no known duration only the lower bound holds. */
export function clampedSeek(time: number, delta: number, duration: number | null | undefined): number {
  const to = Math.max(0, time + delta);
  return duration && duration > 0 ? Math.min(duration, to) : to;
}

export interface TransportKeyEvent {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
  target: EntryLike | null;
}

export interface TransportKeyContext {
  /** The focused element (document.activeElement). */
  focused: EntryLike | null;
  paletteOpen: boolean;
  time: number;
  duration: number | null;
  rate: number;
  filename: string | null;
  channelConfig: readonly ChannelConfigEntry[];
}

export type TransportKeyAction =
  | { kind: "toggle"; origin: "keyboard" | "space" }
  | { kind: "seek"; to: number }
  | { kind: "rate"; rate: number }
  | { kind: "channels"; config: ChannelConfigEntry[] };

interface ElementWithData extends EntryLike {
  getAttribute?: (name: string) => string | null;
}

/** Inside an element marked as being edited, or a field, button or editable content. */
function inEditingScope(element: ElementWithData | null): boolean {
  for (let node: ElementWithData | null | undefined = element; node; node = node.parentElement as ElementWithData | null | undefined) {
    if (node.getAttribute?.("data-proofreader-editing") === "true") return true;
    if (node.isContentEditable) return true;
    const tag = (node.tagName ?? "").toUpperCase();
    if (tag === "INPUT" || tag === "SELECT" || tag === "BUTTON" || tag === "TEXTAREA") return true;
  }
  return false;
}

/** The letters the transport owns outside text fields, also with a word clicked: they never start editing. */
export const TRANSPORT_LETTERS: ReadonlySet<string> = new Set(["j", "k", "l"]);

const DIGIT_CODES: Record<string, number> = { Digit1: 0, Digit2: 1, Digit3: 2, Digit4: 3 };

/** The transport's action for a key press, or null when the transport leaves it alone. */
export function transportKeyAction(e: TransportKeyEvent, ctx: TransportKeyContext): TransportKeyAction | null {
  if (e.repeat) return null;
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  if (key === " " || e.code === "Space") {
    if (mod) return { kind: "toggle", origin: "keyboard" };
    if (e.altKey || ctx.paletteOpen || inEditingScope(ctx.focused as ElementWithData | null)) return null;
    return { kind: "toggle", origin: "space" };
  }
  if (isInTextEntry(e.target) || isInTextEntry(ctx.focused)) return null;
  const lower = key.toLowerCase();
  if (mod && lower === "k") return null;
  if (!mod && !e.altKey) {
    if (lower === "k") return { kind: "toggle", origin: "keyboard" };
    if (lower === "j") return { kind: "seek", to: clampedSeek(ctx.time, -JKL_SEEK_SEC, ctx.duration) };
    if (lower === "l") return { kind: "seek", to: clampedSeek(ctx.time, JKL_SEEK_SEC, ctx.duration) };
  }
  if (mod) {
    if (key === "/") return { kind: "seek", to: clampedSeek(ctx.time, e.shiftKey ? SLASH_SEEK_SEC : -SLASH_SEEK_SEC, null) };
    if (key === "?") return { kind: "seek", to: clampedSeek(ctx.time, SLASH_SEEK_SEC, null) };
    if (key === "ArrowUp" || key === "ArrowDown") {
      const rate = Math.min(RATE_KEY_MAX, Math.max(RATE_KEY_MIN, ctx.rate + (key === "ArrowUp" ? RATE_KEY_STEP : -RATE_KEY_STEP)));
      return { kind: "rate", rate: Math.round(rate * 100) / 100 };
    }
    if (e.shiftKey && lower === "m" && (ctx.filename ?? "").toLowerCase().endsWith(".trm") && ctx.channelConfig.length > 0) {
      const target = ctx.channelConfig.find((c) => c.enabled) ?? ctx.channelConfig[0];
      return { kind: "channels", config: ctx.channelConfig.map((c) => (c === target ? { ...c, enabled: !c.enabled } : c)) };
    }
    return null;
  }
  const digit = DIGIT_CODES[e.code];
  if (digit !== undefined && (e.altKey || e.shiftKey)) {
    if (!ctx.channelConfig.some((c) => c.index === digit)) return null;
    if (e.altKey) return { kind: "channels", config: ctx.channelConfig.map((c) => ({ ...c, enabled: c.index === digit })) };
    return { kind: "channels", config: ctx.channelConfig.map((c) => (c.index === digit ? { ...c, enabled: !c.enabled } : c)) };
  }
  return null;
}
