// The per-transcript components that live in the list body beside the rows: the gestures across
// segments (drag selection, Ctrl-hover selection, the speaker drag, Enter on the pinned word,
// type-to-edit) and the edit tour. They attach their listeners to the body element and render
// nothing but their own floating parts. This is their one mount point.
import type { CommitWordsEdit } from "../document/commit";
import type { EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { CtrlHoverSelection } from "../gestures/CtrlHoverSelection";
import { EditTour } from "../gestures/EditTour";
import { SpeakerDragMove } from "../gestures/SpeakerDragMove";
import { SpeakerHandoffEnterKey } from "../gestures/SpeakerHandoffEnterKey";
import { TextDragSelection, type TranscriptContextMenuOpener } from "../gestures/TextDragSelection";
import { TypeToEditKey } from "../gestures/TypeToEditKey";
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
  /** An edit of the words, committed on the page's commits. */
  commitEdit: CommitWordsEdit;
  /** The transcript's context menu for a selected time range; none until the menu is there. */
  openContextMenu?: TranscriptContextMenuOpener;
}

export function TranscriptBodyExtras(context: TranscriptBodyContext) {
  const { transcriptBodyEl, words, editorBlocks, commandPaletteOpen, scrollToBlock } = context;
  const centreBlock = (index: number) => scrollToBlock(index, "center");
  return (
    <>
      <TextDragSelection transcriptBodyEl={transcriptBodyEl} words={words} openContextMenu={context.openContextMenu} />
      <CtrlHoverSelection transcriptBodyEl={transcriptBodyEl} words={words} />
      <SpeakerDragMove transcriptBodyEl={transcriptBodyEl} editorBlocks={editorBlocks} onMoveSelectionToAdjacentSpeaker={context.onMoveSelectionToAdjacentSpeaker} />
      <SpeakerHandoffEnterKey
        words={words}
        editorBlocks={editorBlocks}
        previousSpeakerForBlock={context.previousSpeakerForBlock}
        commitEdit={context.commitEdit}
        commandPaletteOpen={commandPaletteOpen}
        centreBlock={centreBlock}
      />
      <TypeToEditKey commandPaletteOpen={commandPaletteOpen} />
      <EditTour words={words} autoStart={context.proofreaderEditTourAutoStart} centreBlock={centreBlock} />
    </>
  );
}
