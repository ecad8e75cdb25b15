// The page's rename from the transcript: a segment's words, or a speaker everywhere with the
// configured channels of that label, committed through the edit history as one edit (the words
// the channels' new labels reach included, and the labels before and after, so undo renames the
// channels back too).
import type { CommitWordsEdit } from "./document/commit";
import { relabelWordsFromChannelLabels } from "./document/speakerLabels";
import { channelLabelsOf, renameSpeakerFromTranscript, type TranscriptRenameRequest } from "./document/speakerRename";
import type { EditorWord } from "./document/words";

export interface RenameContext<C extends { index: number; label: string }> {
  words: readonly EditorWord[];
  channelConfig: readonly C[];
  /** The rename goes in as one commit on the page's commits. */
  commitEdit: CommitWordsEdit;
  /** The page keeps and persists the renamed channel configuration; the words it is handed already carry its labels. */
  setChannelConfig(config: C[]): void;
}

export function onSpeakerRenameFromTranscript<C extends { index: number; label: string }>(request: TranscriptRenameRequest, ctx: RenameContext<C>): void {
  const renamed = renameSpeakerFromTranscript(ctx.words, ctx.channelConfig, request);
  if (!renamed) return;
  const config = renamed.channelConfig;
  const words = config ? [...relabelWordsFromChannelLabels(renamed.words, config, { prevChannelConfig: ctx.channelConfig })] : renamed.words;
  const meta = config ? { channelLabels: { before: channelLabelsOf(ctx.channelConfig), after: channelLabelsOf(config) } } : undefined;
  if (config) ctx.setChannelConfig(config);
  ctx.commitEdit(words, { editType: "SPEAKER_ASSIGNMENT", description: renamed.description, ...(meta ? { meta } : {}) });
}
