// What the editor page hands its matter provider: the channel analysis input built from the words
// for two or more configured channels, and the page's copy of the AI intel, which starts from the
// row's case metadata and then follows the provider (it carries the suggested channel labels).
import { useMemo, useState } from "react";
import type { Transcript } from "../../client";
import { channelSpeechExcerpts } from "../document/speakerLabels";
import type { EditorWord } from "../document/words";
import { buildChannelAnalysisInput, type MatterIntelRecord, parseCaseMetadata, readMatterIntel } from "./matterMetadata";

/** The page's copy of the AI intel: from the row's case metadata, then as the provider reports it. */
export function usePageAiIntel(row: Transcript | null) {
  return useState<MatterIntelRecord | null>(() => readMatterIntel(parseCaseMetadata(row?.caseMetadata)));
}

/** The channel analysis input for two or more configured channels. */
export function useChannelAnalysisInput(words: readonly EditorWord[], channelCount: number) {
  return useMemo(
    () => (channelCount >= 2 ? buildChannelAnalysisInput(channelSpeechExcerpts(words, channelCount), channelCount) : null),
    [words, channelCount],
  );
}
