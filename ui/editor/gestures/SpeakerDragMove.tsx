// Dragging selected words up or down hands them to the speaker of the block above or below: once
// the pointer has gone far enough vertically the target row is ringed and a label names its
// speaker; the release asks the view to move the words.
import { useEffect, useRef, useState } from "react";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { adjacentSpeakerLabel } from "../document/editOperations";
import type { EditorBlock } from "../document/paragraphs";
import { isDragSelecting, suppressWordClicks } from "../segments/interactionGuards";
import { useSegmentNavigation } from "../segments/SegmentNavigation";
import type { MoveRequest } from "../transcript/viewCommits";
import { blockRowElement, blockTextElement, charRangeWithin, liveSelection, pointOnSelection } from "./gestureDom";
import { DRAG_LABEL_OFFSET, isSpeakerDragPress, type SpeakerDragDirection, speakerDragDirection } from "./gestureRules";

const TARGET_RING = ["ring-2", "ring-amber-400/60", "rounded-sm"];

export interface SpeakerDragMoveProps {
  transcriptBodyEl: HTMLElement | null;
  editorBlocks: readonly EditorBlock[];
  onMoveSelectionToAdjacentSpeaker(request: MoveRequest): void;
}

interface DragRecord extends Omit<MoveRequest, "direction"> {
  x: number;
  y: number;
  active: boolean;
  direction: SpeakerDragDirection | null;
  targetBlockIndex: number | null;
  targetRow: HTMLElement | null;
}

interface Label {
  x: number;
  y: number;
  text: string;
}

export function SpeakerDragMove({ transcriptBodyEl: body, editorBlocks, onMoveSelectionToAdjacentSpeaker }: SpeakerDragMoveProps) {
  const sync = useAudioSyncStable();
  const navigation = useSegmentNavigation();
  const [label, setLabel] = useState<Label | null>(null);
  const latest = useRef({ editorBlocks, onMoveSelectionToAdjacentSpeaker, sync, navigation });
  latest.current = { editorBlocks, onMoveSelectionToAdjacentSpeaker, sync, navigation };

  useEffect(() => {
    if (!body) return;
    let drag: DragRecord | null = null;

    const stop = () => {
      drag?.targetRow?.classList.remove(...TARGET_RING);
      drag = null;
      setLabel(null);
      window.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("mouseup", onUp, true);
      document.removeEventListener("keydown", onKey, true);
    };
    const onMove = (e: MouseEvent) => {
      if (!drag) return;
      if (isDragSelecting() || (e.buttons & 1) === 0) return stop();
      const at = { x: e.clientX + DRAG_LABEL_OFFSET.x, y: e.clientY + DRAG_LABEL_OFFSET.y };
      if (drag.active) {
        setLabel((previous) => previous && { ...previous, ...at });
        return;
      }
      const direction = speakerDragDirection(drag, { x: e.clientX, y: e.clientY }, e.ctrlKey);
      if (!direction) return;
      const targetBlockIndex = drag.blockIndex + (direction === "up" ? -1 : 1);
      const target = latest.current.editorBlocks[targetBlockIndex];
      if (!target) return stop();
      e.preventDefault();
      drag.active = true;
      drag.direction = direction;
      drag.targetBlockIndex = targetBlockIndex;
      drag.targetRow = blockRowElement(body, targetBlockIndex);
      drag.targetRow?.classList.add(...TARGET_RING);
      setLabel({ ...at, text: `→ ${adjacentSpeakerLabel(target)}` });
    };
    const onUp = () => {
      const done = drag;
      stop();
      if (!done?.active || !done.direction) return;
      const { blockIndex, startTokenInBlock, endTokenInBlock, charRangeInBlock, direction } = done;
      latest.current.onMoveSelectionToAdjacentSpeaker({ blockIndex, startTokenInBlock, endTokenInBlock, charRangeInBlock, direction });
      globalThis.getSelection?.()?.removeAllRanges();
      latest.current.sync.setSelection(null, "speaker-drag");
      suppressWordClicks();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && drag) stop();
    };
    const onDown = (e: MouseEvent) => {
      if (e.button !== 0 || !isSpeakerDragPress(e) || isDragSelecting()) return;
      const selection = liveSelection();
      const blockSelection = latest.current.navigation?.readTextSelection();
      if (!selection || !blockSelection) return;
      if (!e.ctrlKey && !pointOnSelection(e.clientX, e.clientY)) return;
      const row = blockRowElement(body, blockSelection.blockIndex);
      stop();
      drag = {
        ...blockSelection,
        charRangeInBlock: row ? charRangeWithin(blockTextElement(row), selection.getRangeAt(0)) : null,
        x: e.clientX,
        y: e.clientY,
        active: false,
        direction: null,
        targetBlockIndex: null,
        targetRow: null,
      };
      // the selection stays as it is and the web view starts no drag of its own
      e.preventDefault();
      window.addEventListener("mousemove", onMove, true);
      window.addEventListener("mouseup", onUp, true);
      document.addEventListener("keydown", onKey, true);
    };

    body.addEventListener("mousedown", onDown, true);
    return () => {
      stop();
      body.removeEventListener("mousedown", onDown, true);
    };
  }, [body]);

  if (!label) return null;
  return (
    <div
      className="pointer-events-none fixed z-50 rounded bg-amber-500/90 px-2 py-0.5 text-xs font-semibold text-gray-950 shadow"
      style={{ left: label.x, top: label.y }}
      data-proofreader-speaker-drag-label
    >
      {label.text}
    </div>
  );
}
