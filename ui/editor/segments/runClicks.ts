// The click rules applied to static words (a static row's run, a timeline's words): Cmd/Ctrl
// edits at once, a double-click edits, a single click waits 400 ms and then seeks, or edits while
// playing. Every resolved click first hydrates the row, so the edit finds a live editor.
import { type MouseEvent, useEffect, useMemo, useRef } from "react";
import type { EditorBlock } from "../document/paragraphs";
import { tokenStartOffset, wordIndexAtCharOffset } from "../document/textPositions";
import { type EditorWord, joinWords } from "../document/words";
import { caretOffsetFromPoint, type ClickPoint, clickIntent, PendingClick } from "./clickRules";
import { isCtrlHoverSelecting } from "./interactionGuards";
import type { OnWordClick } from "./ProofreadSegment";
import type { SegmentNavigation } from "./SegmentNavigation";

export type RunClickHandler = (e: MouseEvent, words: readonly EditorWord[], runFirstGlobalIndex: number, runElement: Element) => void;

interface RunClickInput {
  shared: { isPlaying: boolean; onWordClick: OnWordClick; onRequestHydrate(blockIndex: number): void };
  block: EditorBlock;
  blockIndex: number;
  blockFirstGlobalIndex: number;
  navigation: SegmentNavigation | null;
}

/** The offset under the point in the run's text: the caret there, else the pointer's share of the run's width. */
function offsetInRun(element: Element, at: ClickPoint, text: string): number {
  const fromCaret = caretOffsetFromPoint(element, at.x, at.y);
  if (fromCaret !== undefined) return fromCaret;
  const box = element.getBoundingClientRect();
  return box.width > 0 ? Math.min(text.length, Math.max(0, Math.round(((at.x - box.left) / box.width) * text.length))) : 0;
}

export function useRunClicks(input: RunClickInput): { click: RunClickHandler; doubleClick: RunClickHandler; contextMenu: RunClickHandler } {
  const ref = useRef(input);
  ref.current = input;
  const pending = useMemo(() => new PendingClick(), []);
  useEffect(() => () => pending.cancel(), [pending]);

  return useMemo(() => {
    /** The point with its offset in the block's text, for the editor that replaces the static words. */
    const editPoint = (at: ClickPoint, runFirstGlobalIndex: number, offset: number): ClickPoint => {
      const { block, blockFirstGlobalIndex } = ref.current;
      const runStart = tokenStartOffset(joinWords(block.visibleWords), runFirstGlobalIndex - blockFirstGlobalIndex);
      return runStart === undefined ? at : { ...at, charOffset: runStart + offset };
    };
    const edit: RunClickHandler = (e, words, first, element) => {
      const at = { x: e.clientX, y: e.clientY };
      const { shared, blockIndex, navigation } = ref.current;
      const point = editPoint(at, first, offsetInRun(element, at, joinWords(words)));
      shared.onRequestHydrate(blockIndex);
      navigation?.requestEdit(blockIndex, point);
    };
    const click: RunClickHandler = (e, words, first, element) => {
      const { navigation, blockIndex } = ref.current;
      if (isCtrlHoverSelecting()) return;
      if (e.metaKey || e.ctrlKey) return edit(e, words, first, element);
      if (navigation?.editingBlockIndex === blockIndex) return;
      const at = { x: e.clientX, y: e.clientY };
      const event = { clientX: e.clientX, clientY: e.clientY, shiftKey: e.shiftKey };
      const text = joinWords(words);
      const offset = offsetInRun(element, at, text);
      pending.press(at, () => {
        const { shared, block, blockFirstGlobalIndex } = ref.current;
        shared.onRequestHydrate(blockIndex);
        const intent = clickIntent({ editingThisBlock: navigation?.editingBlockIndex === blockIndex, withModifier: false, isPlaying: shared.isPlaying });
        if (intent === "edit") navigation?.requestEdit(blockIndex, editPoint(at, first, offset));
        if (intent !== "seek" || words.length === 0) return;
        const i = Math.min(words.length - 1, wordIndexAtCharOffset(text, offset));
        const tokenIndexInBlock = first - blockFirstGlobalIndex + i;
        shared.onWordClick(event, words[i].start, words[i].end, { blockFirstWordStart: block.rowStart, blockIndex, word: words[i].word, tokenIndexInBlock });
      });
    };
    const doubleClick: RunClickHandler = (e, words, first, element) => {
      if (isCtrlHoverSelecting()) return;
      pending.cancel();
      edit(e, words, first, element);
    };
    const contextMenu: RunClickHandler = (e, words, first, element) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      edit(e, words, first, element);
    };
    return { click, doubleClick, contextMenu };
  }, [pending]);
}
