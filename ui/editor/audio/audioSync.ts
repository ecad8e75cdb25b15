// The editor's one playback state, without React: current time, duration, playing flag, time
// selection, waveform zoom window, a one-step jump history, scroll requests and the clicked-word
// anchor. The transport moves the audio element when the time changes and reports it back. The
// time has its own subscribers, so readers of the rest are not woken by every time report.
import type { EditorBlock } from "../document/paragraphs";
import { type EditorWord, globalIndexOf } from "../document/words";
import type { PlayheadSource } from "./playheadMoves";
import { TIME_REPORT_THROTTLE_MS } from "./waveformPrimitives";

export const CONTROL_BAR_SCROLL_SOURCE = "simple-proofreader-control-bar";
export const FIND_BAR_SCROLL_SOURCE = "find-bar";
/** @public */
export const DEFAULT_WAVEFORM_ZOOM_SEC = 22;
/** @public */
export const MIN_WAVEFORM_ZOOM_SEC = 2;
/** @public */
export const JUMP_ORIGIN_MIN_DISTANCE_SEC = 0.35;
/** @public */
export const PLAYBACK_PRELUDE_SEC = 0.2;
const WAVEFORM_LINK_PAUSE_MS = 1100;
const JUMP_ORIGIN_RETURN = "jump-origin-return";
const RAF_ORIGIN = "controlbar-rAF";

export interface TimeRange {
  start: number;
  end: number;
}
export interface WaveformZoom {
  startSec: number;
  durationSec: number;
}
interface ScrollPulse {
  timeSec: number;
  id: number;
  scrollSource: string;
}
interface SeekMeta {
  timeSec: number;
  origin: string | null;
  id: number;
}
export interface WordClick {
  word: string;
  start: number;
  end: number;
  blockIndex: number;
  tokenIndexInBlock: number;
}

export interface AudioSyncStable {
  playheadTimeRef: { current: number };
  duration: number;
  isPlaying: boolean;
  selection: TimeRange | null;
  setSelection(range: TimeRange | null, origin: string): void;
  seek(time: number, origin: string): void;
  play(origin: string): void;
  pause(origin: string): void;
  setTimeExternal(time: number, origin: string): void;
  registerDuration(seconds: number): void;
  setPlaying(playing: boolean, origin: string): void;
  isEventFrom(origin: string): boolean;
  waveformZoom: WaveformZoom;
  setWaveformZoom(next: WaveformZoom | ((previous: WaveformZoom) => WaveformZoom), origin: string): void;
  pauseTranscriptWaveformLink(ms?: number): void;
  isTranscriptWaveformLinkPaused(): boolean;
  zevuzoreduZcrollPulse: ScrollPulse | null;
  requestZevuzoreduZcrollToTime(time: number, scrollSource: string): void;
  lastSeekMeta: SeekMeta;
  jumpOriginTime: number | null;
  returnToJumpOrigin(): void;
  clearJumpOrigin(): void;
  lastWordClick: (WordClick & { clickId: number }) | null;
  recordWordClick(click: WordClick): void;
  pinnedWordClick: WordClick | null;
  /** Lets go of the clicked word (and of its anchor), so letters no longer start editing it. */
  releasePinnedWord(): void;
  playbackAnchorSec: number | null;
  setPlaybackAnchor(time: number | null | undefined, origin: string): void;
  consumePlaybackPreludeSeek(): number | null;
}

type StableValues = Pick<
  AudioSyncStable,
  "duration" | "isPlaying" | "selection" | "waveformZoom" | "zevuzoreduZcrollPulse" | "lastSeekMeta" | "jumpOriginTime" | "lastWordClick" | "pinnedWordClick" | "playbackAnchorSec"
>;

export function playbackPreludeStart(time: number): number {
  return Number.isFinite(time) ? Math.max(0, time - PLAYBACK_PRELUDE_SEC) : 0;
}

/**
 * A seek keeps the clicked word only when it lands on the word's start or in the lead-in before it
 * (where playing from the word starts); any other seek is a move away from it.
 */
function seekKeepsPinnedWord(time: number, pinned: Pick<WordClick, "start">): boolean {
  return Number.isFinite(pinned.start) && time >= pinned.start - PLAYBACK_PRELUDE_SEC - 0.001 && time <= pinned.start + 0.001;
}

/** @public */
export function isPinnedWordPassed(time: number, pinned: Pick<WordClick, "start"> | null | undefined): boolean {
  return !!pinned && Number.isFinite(time) && Number.isFinite(pinned.start) && time > pinned.start + 0.001;
}

/** @public */
export function clampWaveformZoom(start: number, duration: number, total: number): { start: number; duration: number } {
  if (!(total > 0)) return { start: 0, duration: DEFAULT_WAVEFORM_ZOOM_SEC };
  const d = Math.max(MIN_WAVEFORM_ZOOM_SEC, Math.min(duration, total));
  return { start: Math.min(Math.max(0, start), Math.max(0, total - d)), duration: d };
}

/**
 * The global index of a clicked block word: the word itself found in the list, so words a channel
 * filter hides in earlier blocks do not shift it. Null when the click names no word there.
 * @public
 */
export function globalWordIndexFromClick(
  words: readonly EditorWord[],
  blocks: readonly Pick<EditorBlock, "visibleWords">[],
  click: Pick<WordClick, "blockIndex" | "tokenIndexInBlock"> | null | undefined,
): number | null {
  if (!click || click.blockIndex < 0 || click.blockIndex >= blocks.length) return null;
  const block = blocks[click.blockIndex];
  if (click.tokenIndexInBlock < 0 || click.tokenIndexInBlock >= block.visibleWords.length) return null;
  return globalIndexOf(words, block.visibleWords[click.tokenIndexInBlock]) ?? null;
}

/** @public */
export function findWordStartNear(words: readonly { start: number }[], time: number, tolerance = 0.001): number | null {
  return words.find((w) => Math.abs(w.start - time) <= tolerance)?.start ?? null;
}

const monotonicNow = () => globalThis.performance?.now() ?? Date.now();

export class AudioSyncStore {
  readonly playheadTimeRef = { current: 0 };
  private time = 0;
  private values: StableValues = {
    duration: 0,
    isPlaying: false,
    selection: null,
    waveformZoom: { startSec: 0, durationSec: DEFAULT_WAVEFORM_ZOOM_SEC },
    zevuzoreduZcrollPulse: null,
    lastSeekMeta: { timeSec: 0, origin: null, id: 0 },
    jumpOriginTime: null,
    lastWordClick: null,
    pinnedWordClick: null,
    playbackAnchorSec: null,
  };
  private stable: AudioSyncStable;
  private lastOrigin: string | null = null;
  private lastRafReportAt = -Infinity;
  private linkPausedUntil = 0;
  private clickCount = 0;
  private durationRegistered = false;
  private readonly timeListeners = new Set<() => void>();
  private readonly playheadListeners = new Set<() => void>();
  private readonly stableListeners = new Set<() => void>();

  constructor() {
    this.stable = this.buildStable();
  }

  getTime = (): number => this.time;
  getStable = (): AudioSyncStable => this.stable;

  subscribeTime = (listener: () => void): (() => void) => {
    this.timeListeners.add(listener);
    return () => this.timeListeners.delete(listener);
  };

  /** Every write of the playhead (each frame while playing, each seek), unthrottled. */
  subscribePlayhead = (listener: () => void): (() => void) => {
    this.playheadListeners.add(listener);
    return () => this.playheadListeners.delete(listener);
  };

  readonly playheadSource: PlayheadSource = { subscribe: this.subscribePlayhead, read: () => this.playheadTimeRef.current, seeks: () => this.values.lastSeekMeta.id };

  subscribeStable = (listener: () => void): (() => void) => {
    this.stableListeners.add(listener);
    return () => this.stableListeners.delete(listener);
  };

  private readonly operations = {
    setSelection: (range: TimeRange | null, origin: string) => {
      this.lastOrigin = origin;
      this.update({ selection: range });
    },
    seek: (time: number, origin: string) => {
      this.lastOrigin = origin;
      const t = Math.max(0, time);
      const patch: Partial<StableValues> = {};
      if (origin !== JUMP_ORIGIN_RETURN && Math.abs(t - this.time) >= JUMP_ORIGIN_MIN_DISTANCE_SEC) patch.jumpOriginTime = this.time;
      patch.lastSeekMeta = { timeSec: t, origin, id: this.values.lastSeekMeta.id + 1 };
      this.movePlayhead(t);
      this.update({ ...patch, ...this.pinReleasedBySeekTo(t) });
      this.setTime(t);
    },
    play: (origin: string) => this.operations.setPlaying(true, origin),
    pause: (origin: string) => this.operations.setPlaying(false, origin),
    setPlaying: (playing: boolean, origin: string) => {
      this.lastOrigin = origin;
      this.update({ isPlaying: playing });
    },
    setTimeExternal: (time: number, origin: string) => {
      this.lastOrigin = origin;
      this.movePlayhead(time);
      if (origin === RAF_ORIGIN) {
        const now = monotonicNow();
        if (now - this.lastRafReportAt < TIME_REPORT_THROTTLE_MS) return;
        this.lastRafReportAt = now;
      }
      this.setTime(time);
    },
    registerDuration: (seconds: number) => {
      // the same duration again changes nothing: its listeners would register it again, endlessly
      if (!(seconds > 0) || (this.durationRegistered && this.values.duration === seconds)) return;
      const first = !this.durationRegistered;
      this.durationRegistered = true;
      const zoom = first ? { start: 0, duration: seconds } : clampWaveformZoom(this.values.waveformZoom.startSec, this.values.waveformZoom.durationSec, seconds);
      this.update({ duration: seconds, waveformZoom: { startSec: zoom.start, durationSec: zoom.duration } });
    },
    isEventFrom: (origin: string) => this.lastOrigin === origin,
    setWaveformZoom: (next: WaveformZoom | ((previous: WaveformZoom) => WaveformZoom), origin: string) => {
      this.lastOrigin = origin;
      const wanted = typeof next === "function" ? next(this.values.waveformZoom) : next;
      const zoom = clampWaveformZoom(wanted.startSec, wanted.durationSec, this.values.duration);
      this.update({ waveformZoom: { startSec: zoom.start, durationSec: zoom.duration } });
    },
    pauseTranscriptWaveformLink: (ms = WAVEFORM_LINK_PAUSE_MS) => {
      this.linkPausedUntil = Math.max(this.linkPausedUntil, Date.now() + ms);
    },
    isTranscriptWaveformLinkPaused: () => Date.now() < this.linkPausedUntil,
    requestZevuzoreduZcrollToTime: (time: number, scrollSource: string) => {
      // two requests in one millisecond must still be two pulses
      const id = Math.max(Date.now(), (this.values.zevuzoreduZcrollPulse?.id ?? 0) + 1);
      this.update({ zevuzoreduZcrollPulse: { timeSec: time, id, scrollSource } });
    },
    returnToJumpOrigin: () => {
      const origin = this.values.jumpOriginTime;
      if (origin === null || !Number.isFinite(origin)) return;
      this.lastOrigin = JUMP_ORIGIN_RETURN;
      const t = Math.max(0, origin);
      this.movePlayhead(t);
      this.update({ jumpOriginTime: this.time, lastSeekMeta: { timeSec: t, origin: JUMP_ORIGIN_RETURN, id: this.values.lastSeekMeta.id + 1 }, ...this.pinReleasedBySeekTo(t) });
      this.setTime(t);
      this.operations.requestZevuzoreduZcrollToTime(t, CONTROL_BAR_SCROLL_SOURCE);
    },
    clearJumpOrigin: () => this.update({ jumpOriginTime: null }),
    recordWordClick: (click: WordClick) => {
      this.clickCount += 1;
      const pinned = { word: click.word, start: click.start, end: click.end, blockIndex: click.blockIndex, tokenIndexInBlock: click.tokenIndexInBlock };
      this.update({
        lastWordClick: { ...click, clickId: this.clickCount },
        pinnedWordClick: pinned,
        ...(Number.isFinite(click.start) ? { playbackAnchorSec: click.start } : {}),
      });
    },
    releasePinnedWord: () => {
      const pinned = this.values.pinnedWordClick;
      if (pinned) this.update(this.pinRelease(pinned));
    },
    setPlaybackAnchor: (time: number | null | undefined, origin: string) => {
      this.lastOrigin = origin;
      this.update({ playbackAnchorSec: typeof time === "number" && Number.isFinite(time) ? time : null });
    },
    consumePlaybackPreludeSeek: () => {
      const anchor = this.values.playbackAnchorSec;
      return anchor === null ? null : Math.max(0, anchor - PLAYBACK_PRELUDE_SEC);
    },
  };

  /** No pinned word, and no anchor when the anchor is the clicked word's own. */
  private pinRelease(pinned: WordClick): Partial<StableValues> {
    return this.values.playbackAnchorSec === pinned.start ? { pinnedWordClick: null, playbackAnchorSec: null } : { pinnedWordClick: null };
  }

  private pinReleasedBySeekTo(t: number): Partial<StableValues> {
    const pinned = this.values.pinnedWordClick;
    return pinned && !seekKeepsPinnedWord(t, pinned) ? this.pinRelease(pinned) : {};
  }

  private buildStable(): AudioSyncStable {
    return { playheadTimeRef: this.playheadTimeRef, ...this.values, ...this.operations };
  }

  private update(patch: Partial<StableValues>): void {
    const keys = Object.keys(patch) as (keyof StableValues)[];
    if (keys.every((k) => Object.is(this.values[k], patch[k]))) return;
    this.values = { ...this.values, ...patch };
    this.stable = this.buildStable();
    for (const listener of this.stableListeners) listener();
  }

  private movePlayhead(t: number): void {
    this.playheadTimeRef.current = t;
    for (const listener of this.playheadListeners) listener();
  }

  private setTime(t: number): void {
    if (Object.is(t, this.time)) return;
    this.time = t;
    // a pinned word lets go once playback has passed it; else the anchor once it is reached
    const { pinnedWordClick, playbackAnchorSec } = this.values;
    if (pinnedWordClick) {
      if (isPinnedWordPassed(t, pinnedWordClick)) this.update({ pinnedWordClick: null, playbackAnchorSec: null });
    } else if (playbackAnchorSec !== null && t >= playbackAnchorSec) {
      this.update({ playbackAnchorSec: null });
    }
    for (const listener of this.timeListeners) listener();
  }
}
