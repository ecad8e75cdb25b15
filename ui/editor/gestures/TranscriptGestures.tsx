// Everything the transcript body hosts besides its rows: the selection and speaker gestures, the
// keys on a clicked word and the editing tour. The list body mounts this one element.
import type { EditorBlock } from "../document/paragraphs";
import type { EditorWord } from "../document/words";
import { CtrlHoverSelection } from "./CtrlHoverSelection";
import { EditTour } from "./EditTour";
import { SpeakerDragMove, type MoveSelectionRequest } from "./SpeakerDragMove";
import { SpeakerHandoffEnterKey } from "./SpeakerHandoffEnterKey";
import { TextDragSelection, type TranscriptContextMenuOpener } from "./TextDragSelection";
import { TypeToEditKey } from "./TypeToEditKey";

export interface TranscriptGesturesProps {
  transcriptBodyEl: HTMLElement | null;
  words: readonly EditorWord[];
  editorBlocks: readonly EditorBlock[];
  onMoveSelectionToAdjacentSpeaker(request: MoveSelectionRequest): void;
  previousSpeakerForBlock(blockIndex: number): string;
  commandPaletteOpen?: boolean;
  /** Start the editing tour by itself (once per page life, until completed). */
  editTourAutoStart?: boolean;
  openContextMenu?: TranscriptContextMenuOpener;
}

export function TranscriptGestures(props: TranscriptGesturesProps) {
  const { transcriptBodyEl, words, editorBlocks, commandPaletteOpen } = props;
  return (
    <>
      <TextDragSelection transcriptBodyEl={transcriptBodyEl} words={words} openContextMenu={props.openContextMenu} />
      <CtrlHoverSelection transcriptBodyEl={transcriptBodyEl} words={words} />
      <SpeakerDragMove transcriptBodyEl={transcriptBodyEl} editorBlocks={editorBlocks} onMoveSelectionToAdjacentSpeaker={props.onMoveSelectionToAdjacentSpeaker} />
      <SpeakerHandoffEnterKey words={words} editorBlocks={editorBlocks} previousSpeakerForBlock={props.previousSpeakerForBlock} commandPaletteOpen={commandPaletteOpen} />
      <TypeToEditKey commandPaletteOpen={commandPaletteOpen} />
      <EditTour words={words} autoStart={props.editTourAutoStart} />
    </>
  );
}
