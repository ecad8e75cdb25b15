// Holding Ctrl and moving over the transcript sweeps a selection: the first word reached is the
// anchor, every later one extends the document and time selections to it. Releasing Ctrl ends the
// sweep and keeps the selection.
import { useEffect, useRef } from "react";
import { wordRangeTimeSpan } from "../../alignment/retokenize";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { EditorWord } from "../document/words";
import { setCtrlHoverSelecting } from "../segments/interactionGuards";
import { WORD_SELECTOR, wordElementAtPoint, wordIndexOf } from "./gestureDom";
import { CTRL_HOVER_REACH_PX, isCtrlHoverMove, nearestWithin, type Point } from "./gestureRules";

const BODY_CLASS = "proofreader-ctrl-hover-select";
const TARGET_CLASS = "proofreader-ctrl-hover-target";
const BLOCK_SELECTOR = "[data-proofreader-block-index]";

export interface CtrlHoverSelectionProps {
  transcriptBodyEl: HTMLElement | null;
  words: readonly EditorWord[];
}

/** The word element nearest the pointer within reach; only rows that come that close are searched. */
function nearestWord(body: HTMLElement, point: Point): HTMLElement | undefined {
  const under = wordElementAtPoint(point.x, point.y);
  if (under && body.contains(under) && wordIndexOf(under) !== undefined) return under;
  const rows = [...body.querySelectorAll<HTMLElement>(BLOCK_SELECTOR)].filter((row) => {
    const box = row.getBoundingClientRect();
    return point.y >= box.top - CTRL_HOVER_REACH_PX && point.y <= box.bottom + CTRL_HOVER_REACH_PX;
  });
  const candidates = (rows.length > 0 ? rows : [body]).flatMap((row) => [...row.querySelectorAll<HTMLElement>(WORD_SELECTOR)]).filter((el) => wordIndexOf(el) !== undefined);
  return nearestWithin(point, candidates, (el) => el.getBoundingClientRect());
}

/** The document selection from the start of one word element's text to the end of another's. */
function selectElements(first: HTMLElement, last: HTMLElement): void {
  const selection = globalThis.getSelection?.();
  if (!selection) return;
  const range = document.createRange();
  range.setStart(first, 0);
  range.setEnd(last, last.childNodes.length);
  selection.removeAllRanges();
  selection.addRange(range);
}

export function CtrlHoverSelection({ transcriptBodyEl: body, words }: CtrlHoverSelectionProps) {
  const sync = useAudioSyncStable();
  const latest = useRef({ words, sync });
  latest.current = { words, sync };

  useEffect(() => {
    if (!body) return;
    let active = false;
    let anchor: number | undefined;
    let anchorElement: HTMLElement | undefined;
    let target: HTMLElement | undefined;
    let current: number | undefined;

    const highlight = (next: HTMLElement | undefined) => {
      if (target === next) return;
      target?.classList.remove(TARGET_CLASS);
      target = next;
      target?.classList.add(TARGET_CLASS);
    };
    const end = () => {
      if (!active) return;
      active = false;
      anchor = undefined;
      anchorElement = undefined;
      current = undefined;
      highlight(undefined);
      body.classList.remove(BODY_CLASS);
      setCtrlHoverSelecting(false);
    };
    const onMove = (e: MouseEvent) => {
      if (!isCtrlHoverMove(e)) return end();
      if (!active) {
        active = true;
        setCtrlHoverSelecting(true);
        body.classList.add(BODY_CLASS);
      }
      const element = nearestWord(body, { x: e.clientX, y: e.clientY });
      highlight(element);
      const index = wordIndexOf(element ?? null);
      if (!element || index === undefined || index >= latest.current.words.length) return;
      if (anchor === undefined) {
        anchor = index;
        anchorElement = element;
        return;
      }
      // a row painted again may have replaced the anchor's element
      if (!anchorElement?.isConnected) anchorElement = body.querySelector<HTMLElement>(`[data-proofreader-global-word-idx="${anchor}"]`) ?? undefined;
      if (index === current || !anchorElement) return;
      current = index;
      const [lo, hi] = index < anchor ? [index, anchor] : [anchor, index];
      if (index < anchor) selectElements(element, anchorElement);
      else selectElements(anchorElement, element);
      const span = wordRangeTimeSpan(latest.current.words, lo, hi);
      if (span && span.end > span.start) latest.current.sync.setSelection(span, "ctrl-hover");
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key === "Control") end();
    };

    body.addEventListener("mousemove", onMove, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", end);
    return () => {
      end();
      body.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", end);
    };
  }, [body]);

  return null;
}
