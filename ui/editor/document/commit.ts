// What an edit the history records says of itself. A recorded edit is one change of the words on
// the page's store (`WordsWriteBack.changeWords` with `record`); the edit history consumes the
// store's changes, records these and carries every other change into its entries.
import type { EditorWord } from "./words";

/** @public */
export type EditType = "TEXT_CORRECTION" | "SEGMENT_SPLIT" | "SEGMENT_MERGE" | "SPEAKER_ASSIGNMENT" | "FORMATTING_EDIT";

/** A channel's label, as an edit that renames channels records it. */
export interface ChannelLabel {
  index: number;
  label: string;
}

export interface WordsEdit {
  editType: EditType;
  description: string;
  /** `channelLabels`: the labels of the channels an edit renamed with the words, before and after it. */
  meta?: { anchorSec?: number; blockIndex?: number; tokenIndex?: number; channelLabels?: { before: ChannelLabel[]; after: ChannelLabel[] } };
}

export type CommitWordsEdit = (words: EditorWord[], edit: WordsEdit) => void;
