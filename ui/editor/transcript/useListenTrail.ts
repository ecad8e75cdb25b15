// Runs the listen trail on every change of the playhead time (read after each run of its writes) and
// hands a list with new confirmations to the page's local setter: no history entry.
import { useEffect, useRef } from "react";
import { useAudioSyncStable, usePlayheadSource } from "../audio/AudioSyncProvider";
import { onPlayheadMoves } from "../audio/playheadMoves";
import type { TimeRange } from "../audio/audioSync";
import type { EditorWord } from "../document/words";
import { EMPTY_LISTEN_TRAIL, listenTrailStep } from "./listenTrail";

const MAIN_AUDIO = "[data-main-audio]";

export interface ListenTrailOptions {
  words: readonly EditorWord[];
  setLocalWords(words: EditorWord[]): void;
  enabled: boolean;
  autoConfirm: boolean;
  exclusions: readonly TimeRange[];
}

export function useListenTrail(options: ListenTrailOptions): void {
  const sync = useAudioSyncStable();
  // the list last handed on is the current one until the page renders a newer list
  const words = useRef({ given: options.words, current: options.words });
  if (words.current.given !== options.words) words.current = { given: options.words, current: options.words };
  const latest = useRef({ ...options, isPlaying: sync.isPlaying });
  latest.current = { ...options, isPlaying: sync.isPlaying };
  const state = useRef(EMPTY_LISTEN_TRAIL);
  useEffect(() => {
    state.current = EMPTY_LISTEN_TRAIL;
  }, [options.enabled]);
  const source = usePlayheadSource();
  useEffect(() => {
    let last = Number.NaN;
    // a jump is a seek the page made, or one of the audio element's own (a media key, a new part
    // of a chunked recording): its "seeking" does not bubble, but passes the document's capture
    let seeks = source.seeks();
    let elementSeeked = false;
    const onSeeking = (e: Event) => {
      if ((e.target as Element | null)?.matches?.(MAIN_AUDIO)) elementSeeked = true;
    };
    document.addEventListener("seeking", onSeeking, true);
    const stop = onPlayheadMoves(source, (t) => {
      if (t === last) return;
      last = t;
      const o = latest.current;
      const jumped = elementSeeked || source.seeks() !== seeks;
      seeks = source.seeks();
      elementSeeked = false;
      const step = listenTrailStep(state.current, {
        time: t,
        enabled: o.enabled,
        autoConfirm: o.autoConfirm,
        playing: o.isPlaying,
        jumped,
        words: words.current.current,
        exclusions: o.exclusions,
        nowIso: new Date().toISOString(),
      });
      state.current = step.state;
      if (step.words) {
        words.current.current = step.words;
        o.setLocalWords(step.words);
      }
    });
    return () => {
      stop();
      document.removeEventListener("seeking", onSeeking, true);
    };
  }, [source]);
}
