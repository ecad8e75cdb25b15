// The red dot under the word being heard, placed from the word, gap and ruler boxes of the
// transcript container. While playing it moves every frame and re-measures at most every 400 ms.
import { type RefObject, useEffect, useRef, useState } from "react";
import type { EditorWord } from "../document/words";
import { type DotAnchor, type DotPoint, dotPosition } from "./playheadDotModel";

const REMEASURE_MS = 400;

export interface PlayheadDotProps {
  containerRef: RefObject<HTMLElement | null>;
  words: readonly EditorWord[];
  currentTime: number;
  highlightGlobalWordIndex?: number | null;
  enabled?: boolean;
  globalWordMode?: boolean;
  timeLinearLayoutEnabled?: boolean;
  isPlaying?: boolean;
}

function boxAnchor(container: DOMRect, element: Element, kind: DotAnchor["kind"], start: number, end: number): DotAnchor {
  const r = element.getBoundingClientRect();
  return { kind, start, end, left: r.left - container.left, width: r.width, bottom: r.bottom - container.top };
}

const timeAttr = (element: Element, name: string) => Number(element.getAttribute(name));

/** The words around time t: the last one started by t and its neighbours. */
function wordsAround(words: readonly EditorWord[], t: number): number[] {
  let lo = 0;
  let hi = words.length - 1;
  let at = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (words[mid].start <= t) {
      at = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return [at - 1, at, at + 1].filter((i) => i >= 0 && i < words.length);
}

function measureAnchors(props: PlayheadDotProps, container: HTMLElement): DotAnchor[] {
  const box = container.getBoundingClientRect();
  const { words, currentTime: t } = props;
  if (props.timeLinearLayoutEnabled) {
    const rulers = [...container.querySelectorAll("[data-proofreader-timeline-ruler]")];
    const spans = rulers.length > 0 ? rulers : [...container.querySelectorAll("[data-proofreader-timeline-gap]")];
    const out = spans.map((el) => boxAnchor(box, el, "span", timeAttr(el, "data-proofreader-time-start"), timeAttr(el, "data-proofreader-time-end")));
    if (rulers.length === 0) {
      for (const el of container.querySelectorAll("[data-proofreader-global-word-idx]")) {
        const w = words[Number(el.getAttribute("data-proofreader-global-word-idx"))];
        if (w) out.push(boxAnchor(box, el, "word", w.start, w.end));
      }
    }
    return out.filter((a) => Number.isFinite(a.start) && Number.isFinite(a.end)).sort((a, b) => a.start - b.start);
  }
  const attribute = props.globalWordMode ? "data-proofreader-global-word-idx" : "data-proofreader-word-idx";
  const indices =
    props.globalWordMode && typeof props.highlightGlobalWordIndex === "number" ? [props.highlightGlobalWordIndex] : wordsAround(words, t);
  const out: DotAnchor[] = [];
  for (const i of indices) {
    const el = container.querySelector(`[${attribute}="${i}"]`);
    if (el && words[i]) out.push(boxAnchor(box, el, "word", words[i].start, words[i].end));
  }
  return out;
}

function fallbackPoint(container: HTMLElement): DotPoint | undefined {
  const el = container.querySelector('[data-proofreader-active-word="1"]');
  if (!el) return undefined;
  const box = container.getBoundingClientRect();
  const r = el.getBoundingClientRect();
  return { x: r.left - box.left + r.width / 2, y: r.bottom - box.top + 3 };
}

export function PlayheadDot(props: PlayheadDotProps) {
  const [point, setPoint] = useState<DotPoint | undefined>();
  const propsRef = useRef(props);
  propsRef.current = props;
  const enabled = props.enabled !== false;

  useEffect(() => {
    if (!enabled) {
      setPoint(undefined);
      return;
    }
    let anchors: DotAnchor[] = [];
    let measuredAt = -Infinity;
    let frame = 0;
    const place = (now: number, force: boolean) => {
      const p = propsRef.current;
      const container = p.containerRef.current;
      if (!container) return setPoint(undefined);
      if (force || now - measuredAt >= REMEASURE_MS) {
        anchors = measureAnchors(p, container);
        measuredAt = now;
      }
      const fixed = p.globalWordMode && typeof p.highlightGlobalWordIndex === "number" ? 0.35 : undefined;
      const next = dotPosition(anchors, p.currentTime, { fixedWordFraction: fixed }) ?? fallbackPoint(container);
      setPoint((old) => (old && next && old.x === next.x && old.y === next.y ? old : next));
    };
    place(performance.now(), true);
    const loop = (now: number) => {
      place(now, false);
      frame = requestAnimationFrame(loop);
    };
    if (props.isPlaying) frame = requestAnimationFrame(loop);
    const onResize = () => place(performance.now(), true);
    window.addEventListener("resize", onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", onResize);
    };
  }, [enabled, props.isPlaying, props.currentTime, props.words, props.highlightGlobalWordIndex, props.globalWordMode, props.timeLinearLayoutEnabled]);

  if (!enabled || !point) return null;
  return (
    <span
      data-proofreader-playhead-dot
      aria-hidden
      className="pointer-events-none absolute z-10 h-1.5 w-1.5 rounded-full bg-red-500"
      style={{ left: point.x - 3, top: point.y, boxShadow: "0 0 6px rgba(239,68,68,0.8)" }}
    />
  );
}
