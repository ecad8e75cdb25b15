// The view's structural edits as whole new word lists with their history entries: a segment's
// splice, a selection moved to the neighbouring speaker, a speaker handoff at the caret, the
// toolbar's split and merge. Pure:
// the component commits what these return.
import { cleanSpeaker } from "../document/speakerLabels";
import type { WordsEdit } from "../document/commit";
import {
  handoffDescription,
  moveDescription,
  moveSelectionToAdjacentSpeaker,
  previousSpeakerLabel,
  replaceVisibleRun,
  type SpeakerHandoff,
  speakerHandoffAtCaret,
} from "../document/editOperations";
import { mergeBlockWithNext, splitBlockAt } from "../document/paragraphBreaks";
import type { EditorBlock, SpeakerParagraph } from "../document/paragraphs";
import type { EditorWord } from "../document/words";

export interface ViewEdit {
  words: EditorWord[];
  edit: WordsEdit;
}

/** A block's visible words replaced by the segment's committed words. */
export function spliceEdit(all: readonly EditorWord[], blocks: readonly EditorBlock[], block: EditorBlock, next: readonly EditorWord[]): ViewEdit | undefined {
  const words = replaceVisibleRun(all, block.visibleWords, next);
  if (!words) return undefined;
  const description = `Edited segment · ${cleanSpeaker(block.speaker) || "segment"}`;
  return { words, edit: { editType: "TEXT_CORRECTION", description, meta: { anchorSec: block.rowStart, blockIndex: blocks.indexOf(block) } } };
}

export interface MoveRequest {
  blockIndex: number;
  startTokenInBlock: number;
  endTokenInBlock: number;
  charRangeInBlock?: { start: number; end: number } | null;
  direction: "up" | "down";
}

export function moveEdit(all: readonly EditorWord[], blocks: readonly EditorBlock[], request: MoveRequest): ViewEdit | undefined {
  const words = moveSelectionToAdjacentSpeaker({ allWords: all, editorBlocks: blocks, sourceBlockIndex: request.blockIndex, ...request });
  if (!words) return undefined;
  const target = blocks[request.direction === "up" ? request.blockIndex - 1 : request.blockIndex + 1];
  const count = request.endTokenInBlock - request.startTokenInBlock + 1;
  const description = moveDescription(count, target ?? { speaker: "", visibleWords: [] });
  const anchorSec = blocks[request.blockIndex]?.visibleWords[request.startTokenInBlock]?.start;
  return { words, edit: { editType: "SPEAKER_ASSIGNMENT", description, meta: { blockIndex: request.blockIndex, tokenIndex: request.startTokenInBlock, anchorSec } } };
}

/** The label the words after a caret split go to: the speaker of the paragraph ending last before the block. */
export function previousSpeakerForBlock(paragraphs: readonly SpeakerParagraph[], blocks: readonly EditorBlock[], blockIndex: number): string {
  const block = blocks[blockIndex];
  return block ? previousSpeakerLabel(paragraphs, block.rowStart) : "Other";
}

export function caretSplitEdit(
  all: readonly EditorWord[],
  paragraphs: readonly SpeakerParagraph[],
  blocks: readonly EditorBlock[],
  blockIndex: number,
  split: { bodyText: string; caretCharOffset: number },
): (ViewEdit & { handoff: SpeakerHandoff }) | undefined {
  const block = blocks[blockIndex];
  if (!block) return undefined;
  const handoff = speakerHandoffAtCaret({
    allWords: all,
    blockVisibleWords: block.visibleWords,
    blockIndex,
    ...split,
    previousSpeakerLabel: previousSpeakerForBlock(paragraphs, blocks, blockIndex),
  });
  if (!handoff) return undefined;
  const edit: WordsEdit = { editType: "SEGMENT_SPLIT", description: handoffDescription(handoff), meta: { anchorSec: handoff.handoffWordStartSec, blockIndex } };
  return { words: handoff.nextWords, edit, handoff };
}

const structureEdit = (words: EditorWord[] | undefined, anchorSec: number, blockIndex: number): ViewEdit | undefined =>
  words && { words, edit: { editType: "SEGMENT_MERGE", description: "Updated paragraph structure", meta: { anchorSec, blockIndex } } };

/** The toolbar's split of a block at the playhead: one new block, no speaker changed. */
export function splitAtTimeEdit(all: readonly EditorWord[], blocks: readonly EditorBlock[], blockIndex: number, t: number): ViewEdit | undefined {
  return structureEdit(splitBlockAt(all, blocks[blockIndex], t), t, blockIndex);
}

/** The toolbar's merge of a block with the next one of its label: exactly those two join. */
export function mergeWithNextEdit(all: readonly EditorWord[], blocks: readonly EditorBlock[], blockIndex: number): ViewEdit | undefined {
  return structureEdit(mergeBlockWithNext(all, blocks, blockIndex), blocks[blockIndex]?.rowEnd ?? 0, blockIndex);
}
