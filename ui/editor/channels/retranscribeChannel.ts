// Boost and re-transcribe one channel: export it at the prompt's gain to a temporary file,
// recognise that file and put the new words in place of the channel's old ones.
import { transcribeAudioFileToWords } from "../../alignment/transcription";
import { deleteFile, exportChannelWithGain } from "../../client";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { toEditorWord, type EditorWord } from "../document/words";
import { boostFactor, boostSource, replaceChannelWords } from "./channelConfigRules";

export interface RetranscribeInput {
  channelIndex: number;
  gainPercent: number;
  config: readonly ChannelConfigEntry[];
  allMixPath?: string | null;
  /** The page's words when the recognition ends. */
  currentWords: () => readonly EditorWord[];
  saveWordsNow: (words: EditorWord[]) => Promise<unknown>;
  setActivityLabel: (label: string | null) => void;
}

export async function boostAndRetranscribeChannel(input: RetranscribeInput): Promise<void> {
  const source = boostSource(input.channelIndex, input.config, input.allMixPath);
  if (!source) return;
  input.setActivityLabel("Re-transcribing channel");
  let file: string | null = null;
  try {
    file = await exportChannelWithGain(source.path, source.channelIndex, boostFactor(input.gainPercent));
    const recognised = await transcribeAudioFileToWords(file);
    if (recognised.length === 0) {
      // a silent export or an empty recognition must not wipe the channel's words
      console.warn("[tavik:fe] re-transcribe found no words; the channel's words are kept", { channelIndex: input.channelIndex });
      return;
    }
    const fresh = recognised.map((w) => toEditorWord({ ...w }));
    await input.saveWordsNow(replaceChannelWords(input.currentWords(), input.channelIndex, fresh));
  } catch (error) {
    console.error("Boost & re-transcribe failed", error);
  } finally {
    if (file) await deleteFile(file).catch(() => {});
    input.setActivityLabel(null);
  }
}
