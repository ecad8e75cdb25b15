// The listen trail: words are confirmed automatically one second after the playhead has passed
// their end, while the audio plays on; a jump resets the trail. A jump is a seek (of the page or of
// the audio element itself) or a step back, never a long step: on a busy machine frames come
// half a second apart and more, and every word heard in between was heard.
import type { TimeRange } from "../audio/audioSync";
import { type EditorWord, isFiniteNumber } from "../document/words";

const LISTEN_TRAIL_DELAY_SEC = 1;

export interface ListenTrailState {
  lastTime: number | null;
  /** Words are confirmed up to this time. */
  trailEnd: number | null;
}

export const EMPTY_LISTEN_TRAIL: ListenTrailState = { lastTime: null, trailEnd: null };

export interface ListenTrailInput {
  time: number;
  enabled: boolean;
  autoConfirm: boolean;
  playing: boolean;
  /** A seek happened since the previous sample. */
  jumped: boolean;
  words: readonly EditorWord[];
  exclusions: readonly TimeRange[];
  nowIso: string;
}

/** A word's time on the trail: its end, else its start, else 0. */
const trailTime = (w: EditorWord) => (isFiniteNumber(w.end) ? w.end : isFiniteNumber(w.start) ? w.start : 0);

const excluded = (w: EditorWord, ranges: readonly TimeRange[]) => ranges.some((r) => w.end > r.start && w.start < r.end);

/** The first index whose trail time is after t (the list runs in time order). */
function firstAfter(words: readonly EditorWord[], t: number): number {
  let lo = 0;
  let hi = words.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (trailTime(words[mid]) > t) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** One playhead sample: the next state, and a new word list when a word was confirmed. */
export function listenTrailStep(state: ListenTrailState, input: ListenTrailInput): { state: ListenTrailState; words?: EditorWord[] } {
  const t = input.time;
  if (state.lastTime === null) return { state: { lastTime: t, trailEnd: Math.max(0, t - LISTEN_TRAIL_DELAY_SEC) } };
  const step = t - state.lastTime;
  const moved = { ...state, lastTime: t };
  if (!input.enabled || !input.autoConfirm) return { state: moved };
  if (step < 0 || input.jumped) return { state: { lastTime: t, trailEnd: Math.max(0, t - LISTEN_TRAIL_DELAY_SEC) } };
  if (!input.playing) return { state: moved };
  const upTo = t - LISTEN_TRAIL_DELAY_SEC;
  const words = input.words;
  if (!Number.isFinite(upTo) || upTo <= 0 || words.length === 0) return { state: moved };
  const from = state.trailEnd ?? Math.max(0, upTo - step);
  if (upTo <= from) return { state: moved };
  let next: EditorWord[] | undefined;
  for (let i = firstAfter(words, from); i < words.length && trailTime(words[i]) <= upTo; i += 1) {
    const w = words[i];
    if (w.confirmed || excluded(w, input.exclusions)) continue;
    next ??= words.slice();
    next[i] = { ...w, confirmed: true, confirmedAt: input.nowIso, confirmedAs: "auto" };
  }
  return { state: { lastTime: t, trailEnd: upTo }, words: next };
}
