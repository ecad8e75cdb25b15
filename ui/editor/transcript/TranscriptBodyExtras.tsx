// The per-transcript components that live in the list body beside the rows: the gestures across
// segments (drag selection, Ctrl-hover selection, the speaker drag, Enter on the pinned word,
// type-to-edit) and the edit tour. They attach their listeners to the body element and render
// nothing but their own floating parts. This is their one mount point.
import type { EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import type { MoveRequest } from "./viewCommits";

export interface TranscriptBodyContext {
  /** The list body element ("proofreader-unified-transcript-body"), once mounted. */
  transcriptBodyEl: HTMLDivElement | null;
  words: readonly EditorWord[];
  editorBlocks: readonly EditorBlock[];
  onMoveSelectionToAdjacentSpeaker(request: MoveRequest): void;
  previousSpeakerForBlock(blockIndex: number): string;
  /** Brings a row into the mounted range (rows far from the viewport have no element). */
  scrollToBlock(blockIndex: number, align?: "start" | "center" | "end" | "auto"): void;
  commandPaletteOpen: boolean;
  proofreaderEditTourAutoStart: boolean;
}

export function TranscriptBodyExtras(_context: TranscriptBodyContext) {
  return null;
}
