// Dragging over words selects their time range; a document selection over words becomes the time
// selection too; the context menu over a selection offers the selection's actions instead of the
// web view's own menu.
import { useEffect, useRef } from "react";
import { wordRangeTimeSpan } from "../../alignment/retokenize";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import type { TimeRange } from "../audio/audioSync";
import type { EditorWord } from "../document/words";
import { setDragSelecting, suppressWordClicks, isDragSelecting } from "../segments/interactionGuards";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import { notifyTextSelectionChanged, readTranscriptTextSelection, selectionToWords } from "../segments/textSelectionRegistry";
import { liveSelection, PLAIN_TRANSCRIPT_SELECTOR, pointOnSelection, sameRange, wordElementAtPoint, wordElementOf, wordIndexOf } from "./gestureDom";
import { isPlainPress, passedDragThreshold } from "./gestureRules";

/** Opens the transcript's context menu for a time range at a pointer position. */
export type TranscriptContextMenuOpener = (clientX: number, clientY: number, range: TimeRange) => void;

export interface TextDragSelectionProps {
  transcriptBodyEl: HTMLElement | null;
  words: readonly EditorWord[];
  openContextMenu?: TranscriptContextMenuOpener;
}

interface DragRecord {
  anchor: number;
  x: number;
  y: number;
  moved: boolean;
}

export function TextDragSelection({ transcriptBodyEl: body, words, openContextMenu }: TextDragSelectionProps) {
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const latest = useRef({ words, sync, navigation, openContextMenu });
  latest.current = { words, sync, navigation, openContextMenu };

  useEffect(() => {
    if (!body) return;
    let drag: DragRecord | null = null;
    let lastRange: TimeRange | null = null;
    const editing = () => latest.current.navigation?.editingBlockIndex != null;
    const select = (range: TimeRange, origin: string) => {
      if (sameRange(range, lastRange)) return;
      lastRange = range;
      latest.current.sync.setSelection(range, origin);
    };

    const onMove = (e: MouseEvent) => {
      if (!drag || (e.buttons & 1) === 0) return;
      if (!drag.moved) {
        if (!passedDragThreshold(drag, { x: e.clientX, y: e.clientY })) return;
        drag.moved = true;
        setDragSelecting(true);
      }
      const index = wordIndexOf(wordElementAtPoint(e.clientX, e.clientY) ?? wordElementOf(e.target));
      if (index === undefined) return;
      const span = wordRangeTimeSpan(latest.current.words, Math.min(drag.anchor, index), Math.max(drag.anchor, index));
      if (span && span.end > span.start) select(span, "text-drag");
    };
    const onUp = () => {
      if (drag?.moved) suppressWordClicks();
      drag = null;
      setDragSelecting(false);
      window.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("mouseup", onUp, true);
    };
    const onDown = (e: MouseEvent) => {
      if (e.button !== 0 || !isPlainPress(e) || editing()) return;
      // a press on the selection belongs to the speaker drag
      if (pointOnSelection(e.clientX, e.clientY)) return;
      const anchor = wordIndexOf(wordElementOf(e.target));
      if (anchor === undefined || anchor >= latest.current.words.length) return;
      drag = { anchor, x: e.clientX, y: e.clientY, moved: false };
      lastRange = null;
      // moves and the release are followed past the body's edge
      window.addEventListener("mousemove", onMove, true);
      window.addEventListener("mouseup", onUp, true);
    };

    const onSelectionChange = () => {
      if (isDragSelecting() || editing()) return;
      const mapped = selectionToWords(body, latest.current.words);
      if (!mapped) return;
      select(mapped.timeRange, "text-dom");
    };

    const onContextMenu = (e: MouseEvent) => {
      if (e.ctrlKey) return;
      notifyTextSelectionChanged();
      const chosen = readTranscriptTextSelection() ?? selectionToWords(body, latest.current.words);
      const range = chosen?.timeRange;
      const nonEmpty = !!range && range.end > range.start;
      const dom = liveSelection();
      const overPlainText = !!dom?.anchorNode && !!(dom.anchorNode instanceof Element ? dom.anchorNode : dom.anchorNode.parentElement)?.closest(PLAIN_TRANSCRIPT_SELECTOR);
      if (!overPlainText && !nonEmpty) return;
      e.preventDefault();
      if (nonEmpty && latest.current.openContextMenu) latest.current.openContextMenu(e.clientX, e.clientY, range);
    };

    body.addEventListener("mousedown", onDown, true);
    body.addEventListener("contextmenu", onContextMenu, true);
    document.addEventListener("selectionchange", onSelectionChange);
    return () => {
      onUp();
      body.removeEventListener("mousedown", onDown, true);
      body.removeEventListener("contextmenu", onContextMenu, true);
      document.removeEventListener("selectionchange", onSelectionChange);
    };
  }, [body]);

  return null;
}
