// How an edit reaches the page: through the edit history when one is mounted, else through the
// caller's fallback (as a rule an immediate save).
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

let historyCommit: CommitWordsEdit | undefined;

/**
 * Makes `commit` the target of every edit; the returned function clears the slot only while it
 * still holds this commit, so a newer history mounted in between keeps its own.
 * @public
 */
export function registerEditHistoryCommit(commit: CommitWordsEdit): () => void {
  historyCommit = commit;
  return () => {
    if (historyCommit === commit) historyCommit = undefined;
  };
}

/** @public */
export function commitWordsEditOrApply(words: EditorWord[], edit: WordsEdit, fallback: (words: EditorWord[]) => unknown): void {
  if (historyCommit) historyCommit(words, edit);
  else void fallback(words);
}
