// The transport's rules as functions of the time: skip silences, loop selection, the chunk offset,
// the resume rule, the effective duration and the waveform's coordinates.
import type { AudioChunkRow } from "../../client";
import type { SilenceInterval } from "../../common/silenceIntervals";
import type { TimeRange } from "./audioSync";
import { findSilenceIntervalAt } from "./silence";

export const SKIP_SILENCE_RATE = 7.5;
export const LONG_SILENCE_SEC = 60;
const LOOP_END_LEAD_SEC = 0.03;
const MIN_LOOP_SEC = 0.05;
const RESUME_BEFORE_EDIT_SEC = 0.35;

export type SkipAction = { kind: "jump"; to: number } | { kind: "rate"; rate: number } | { kind: "none" };

/** One frame of skip silences. `memory.jumpedStart` remembers the long interval already jumped over. */
export function skipSilenceStep(t: number, intervals: readonly SilenceInterval[], chosenRate: number, memory: { jumpedStart: number | null }): SkipAction {
  const inside = findSilenceIntervalAt(t, intervals);
  if (!inside) {
    memory.jumpedStart = null;
    return { kind: "rate", rate: chosenRate };
  }
  if (inside.durationSec > LONG_SILENCE_SEC) {
    if (memory.jumpedStart === inside.start) return { kind: "none" };
    memory.jumpedStart = inside.start;
    return { kind: "jump", to: inside.end };
  }
  return { kind: "rate", rate: SKIP_SILENCE_RATE };
}

/** One frame of loop selection: the start to return to, once per pass. */
export function loopSelectionStep(t: number, selection: TimeRange | null, memory: { loopedStart: number | null }): number | null {
  if (!selection || selection.end - selection.start <= MIN_LOOP_SEC) return null;
  const turn = selection.end - LOOP_END_LEAD_SEC;
  if (t < turn) {
    memory.loopedStart = null;
    return null;
  }
  if (memory.loopedStart === selection.start) return null;
  memory.loopedStart = selection.start;
  return selection.start;
}

/** The chunk holding t; before the first chunk the first, at or after the last one's end the last; -1 without chunks. */
export function mixChunkIndexAt(chunks: readonly AudioChunkRow[], t: number): number {
  if (chunks.length === 0) return -1;
  const holding = chunks.findIndex((c) => c.globalStartSec <= t && t < c.globalEndSec);
  if (holding >= 0) return holding;
  return t < chunks[0].globalStartSec ? 0 : chunks.length - 1;
}

/** The element's time for global time t inside the chunk, held within the chunk. */
export function chunkLocalTime(chunk: AudioChunkRow, t: number): number {
  const local = t - chunk.globalStartSec;
  return Math.min(Math.max(0, chunk.durationSec - 0.001), Math.max(0, Number.isFinite(local) ? local : 0));
}

/** The global start of the mix chunk holding t: the first chunk's before it, the last's after the end. */
export function chunkOffsetAt(t: number, mixChunks: readonly AudioChunkRow[]): number {
  const index = mixChunkIndexAt(mixChunks, t);
  return index < 0 ? 0 : mixChunks[index].globalStartSec;
}

/** Where play starts: the page's own rule, else just before the last edit, else the prelude of a clicked word. */
export function resumeTime(input: { pageRule?: (() => number | null | undefined) | null; lastEditTime: number | null; prelude: () => number | null }): {
  time: number | null;
  clearsLastEdit: boolean;
} {
  const own = input.pageRule?.();
  if (typeof own === "number" && Number.isFinite(own)) return { time: own, clearsLastEdit: false };
  if (input.lastEditTime !== null && Number.isFinite(input.lastEditTime)) return { time: Math.max(0, input.lastEditTime - RESUME_BEFORE_EDIT_SEC), clearsLastEdit: true };
  return { time: input.prelude(), clearsLastEdit: false };
}

/** @public */
export function effectiveDuration(candidates: {
  totalDurationSec?: number | null;
  registered?: number | null;
  duration?: number | null;
  peaksDuration?: number | null;
  layerDurations?: readonly number[];
}): number {
  for (const v of [candidates.totalDurationSec, candidates.registered, candidates.duration, candidates.peaksDuration]) {
    if (typeof v === "number" && Number.isFinite(v) && v > 0) return v;
  }
  const longest = Math.max(0, ...(candidates.layerDurations ?? []).filter((d) => Number.isFinite(d)));
  return longest;
}

export interface WaveformView {
  time: number;
  window: { start: number; duration: number };
  selection: TimeRange | null;
  /** A waveform time back to the global time line. */
  toGlobal(local: number): number;
}

function clipSelection(selection: TimeRange | null, shift: number, D: number): TimeRange | null {
  if (!selection || selection.end - selection.start <= MIN_LOOP_SEC) return selection;
  const start = selection.start - shift;
  const end = selection.end - shift;
  if (end < 0.001 || start > D) return null;
  return { start: Math.max(0, start), end: Math.min(D, end) };
}

/** What the transport's waveform shows, given the layers' longest duration D (0 when unknown). */
export function waveformView(input: {
  time: number;
  effectiveDurationSec: number;
  layersDurationSec: number;
  selection: TimeRange | null;
  chunked: boolean;
  offset: number;
}): WaveformView {
  const total = input.effectiveDurationSec > 0 ? input.effectiveDurationSec : 0.01;
  const D = input.layersDurationSec;
  const whole = { time: input.time, window: { start: 0, duration: total }, selection: input.selection, toGlobal: (x: number) => x };
  if (!(D > 0)) return whole;
  const clamp = (x: number) => Math.min(D, Math.max(0, x));
  if (!input.chunked) {
    if (total <= 1.02 * D) return whole;
    return { time: clamp(input.time), window: { start: 0, duration: D }, selection: clipSelection(input.selection, 0, D), toGlobal: (x) => x };
  }
  const start = Math.min(Math.max(0, 0), D - 0.000001);
  return {
    time: clamp(input.time - input.offset),
    window: { start, duration: Math.min(Math.max(0.01, D), D - start) },
    selection: clipSelection(input.selection, input.offset, D),
    toGlobal: (x) => x + input.offset,
  };
}

const MIN_MENU_SELECTION_SEC = 0.05;

/** A waveform selection the menu acts on: both ends finite and longer than 0.05 s. */
export function isUsableSelection(range: TimeRange | null | undefined): range is TimeRange {
  return !!range && Number.isFinite(range.start) && Number.isFinite(range.end) && range.end - range.start > MIN_MENU_SELECTION_SEC;
}

const MENU_MARGIN_PX = 8;
const MENU_MAX_WIDTH_PX = 300;

/**
 * The selection menu's corner: at the pointer, 4 px below it, kept 8 px inside the window. A menu
 * taller than the room below the pointer (the waveform sits at the window's foot) moves up until
 * its bottom is inside too.
 */
export function selectionMenuPlacement(pointer: { x: number; y: number }, window: { width: number; height: number }, menuHeight = 0): { left: number; top: number } {
  const left = Math.min(Math.max(MENU_MARGIN_PX, pointer.x), Math.max(MENU_MARGIN_PX, window.width - MENU_MAX_WIDTH_PX - MENU_MARGIN_PX));
  let top = Math.min(Math.max(MENU_MARGIN_PX, pointer.y + 4), window.height - MENU_MARGIN_PX);
  if (menuHeight > 0 && top + menuHeight > window.height - MENU_MARGIN_PX) top = Math.max(MENU_MARGIN_PX, window.height - MENU_MARGIN_PX - menuHeight);
  return { left, top };
}
