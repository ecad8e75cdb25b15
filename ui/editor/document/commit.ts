// How an edit reaches the page: every edit is one commit on the page's `WordsEditCommits`; the edit
// history consumes those commits (it records each and applies its words through the page). Undo and
// redo are the history's own: they apply words without a commit.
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

/**
 * One page's edits, one path for all of them. While a history consumes the commits each goes to
 * it; before it is mounted (the page still opening) the words are applied at once, unrecorded.
 */
export class WordsEditCommits {
  private consumer: CommitWordsEdit | undefined;

  /** `apply`: the page takes the words as its working words (and saves them). */
  constructor(private readonly apply: (words: EditorWord[]) => void) {}

  readonly commit: CommitWordsEdit = (words, edit) => {
    if (this.consumer) this.consumer(words, edit);
    else this.apply(words);
  };

  /**
   * `consumer` receives every commit from now on; the returned function stops it only while it is
   * still the consumer, so a newer one mounted in between keeps the commits.
   */
  consume(consumer: CommitWordsEdit): () => void {
    this.consumer = consumer;
    return () => {
      if (this.consumer === consumer) this.consumer = undefined;
    };
  }
}
