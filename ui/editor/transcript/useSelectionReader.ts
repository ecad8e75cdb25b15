// Publishes the view's selection reader with its blocks to the text selection registry while the
// view is mounted: the document selection in the body, else a segment editor's selection, else
// the audio selection's words.
import { type RefObject, useEffect, useRef } from "react";
import type { TimeRange } from "../audio/audioSync";
import type { EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import type { SegmentNavigation } from "../segments/SegmentNavigation";
import {
  blockSelectionToWords,
  clearTextSelectionReader,
  notifyTextSelectionChanged,
  publishTextSelectionReader,
  selectionToWords,
  timeSelectionToWords,
} from "../segments/textSelectionRegistry";

export function useSelectionReader(
  bodyRef: RefObject<HTMLElement | null>,
  words: readonly EditorWord[],
  blocks: readonly EditorBlock[],
  navigation: SegmentNavigation,
  selection: TimeRange | null,
): void {
  const latest = useRef({ words, blocks, selection });
  latest.current = { words, blocks, selection };
  useEffect(() => {
    const reader = () => {
      const { words: all, blocks: list, selection: range } = latest.current;
      const body = bodyRef.current;
      return (
        (body ? selectionToWords(body, all) : undefined) ??
        blockSelectionToWords(all, list, navigation.readTextSelection()) ??
        timeSelectionToWords(all, range)
      );
    };
    publishTextSelectionReader(reader, blocks);
    document.addEventListener("selectionchange", notifyTextSelectionChanged);
    return () => {
      document.removeEventListener("selectionchange", notifyTextSelectionChanged);
      clearTextSelectionReader(reader);
    };
  }, [bodyRef, blocks, navigation]);
  // an audio selection is part of the answer, so its change is one too
  useEffect(() => notifyTextSelectionChanged(), [selection]);
}
