// The page's rename from the transcript: a segment's words, or a speaker everywhere with the
// configured channels of that label, committed through the edit history; without one the words
// are written straight away.
import { scheduleTavikDocumentSync, updateTranscriptData } from "../client";
import { commitWordsEditOrApply } from "./document/commit";
import { renameSpeakerFromTranscript, type TranscriptRenameRequest } from "./document/speakerRename";
import { type EditorWord, joinWords } from "./document/words";

export interface RenameContext<C> {
  transcriptId: string | null;
  words: readonly EditorWord[];
  channelConfig: readonly C[];
  /** The page takes the words (the fallback's only local effect). */
  showWords(words: EditorWord[]): void;
  /** The page keeps and persists the renamed channel configuration. */
  setChannelConfig(config: C[]): void;
}

export function onSpeakerRenameFromTranscript<C extends { label: string }>(request: TranscriptRenameRequest, ctx: RenameContext<C>): void {
  const renamed = renameSpeakerFromTranscript(ctx.words, ctx.channelConfig, request);
  if (!renamed) return;
  if (renamed.channelConfig) ctx.setChannelConfig(renamed.channelConfig);
  const failure = request.scope === "segment" ? "Failed to persist segment speaker rename" : "Failed to persist global speaker rename";
  commitWordsEditOrApply(renamed.words, { editType: "SPEAKER_ASSIGNMENT", description: renamed.description }, (words) => {
    ctx.showWords(words);
    const id = ctx.transcriptId;
    if (!id) return;
    const text = joinWords(words);
    updateTranscriptData(id, text, JSON.stringify(words))
      .then(() => scheduleTavikDocumentSync(id))
      .catch((error) => console.error(failure, error));
  });
}
