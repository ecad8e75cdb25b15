// The page's side of "Continue proofreading": imported sentences timed again, the anchors' words
// verified, speakers following the new channel labels, the anchors into the notes, then the
// writes in order; the panel's keys are stored only once every step went through.
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { relabelWordsFromChannelLabels } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";
import { notesWithAnchors, type OpeningAnchor, verifyAnchorWords } from "./openingAnchors";
import { refineImportedTimingsBySentence } from "./sentenceRefine";

export interface ConfirmedOpening {
  anchors: OpeningAnchor[];
  channelConfig: ChannelConfigEntry[];
  words: EditorWord[];
}

export interface OpeningApplyTarget {
  audioPath: string | null;
  speechSegments: readonly { start: number; end: number }[];
  previousConfig: readonly ChannelConfigEntry[];
  takeChannelConfig: (config: ChannelConfigEntry[]) => void;
  /** True once the words are stored. */
  saveWordsNow: (words: EditorWord[]) => Promise<boolean>;
  storeChannelConfig: (json: string) => Promise<void>;
  writeNotes: (edit: (notesJson: string | null) => string) => Promise<void>;
  markDone: () => void;
  refine?: typeof refineImportedTimingsBySentence;
}

export async function applyOpeningAnchors(target: OpeningApplyTarget, confirmed: ConfirmedOpening, now = new Date().toISOString()): Promise<void> {
  let words = confirmed.words;
  if (target.audioPath) {
    try {
      words = (await (target.refine ?? refineImportedTimingsBySentence)(target.audioPath, words, { speechSegments: target.speechSegments })).words;
    } catch (error) {
      console.warn("[opening-anchor] sentence forced-align refine skipped", error);
    }
  }
  words = verifyAnchorWords(words, confirmed.anchors, now);
  words = [...relabelWordsFromChannelLabels(words, confirmed.channelConfig, { prevChannelConfig: target.previousConfig })];
  target.takeChannelConfig(confirmed.channelConfig);
  if (!(await target.saveWordsNow(words))) throw new Error("The words could not be saved.");
  // an empty list is the mixer not filled yet, not a configuration to store
  if (confirmed.channelConfig.length > 0) await target.storeChannelConfig(JSON.stringify(confirmed.channelConfig));
  await target.writeNotes((notes) => notesWithAnchors(notes, confirmed.anchors, now));
  target.markDone();
}
