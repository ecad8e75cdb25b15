// When the opening anchors panel greets a transcript: words present, not processing, not the
// sample, not in setup mode, no confirmed anchors in the notes and neither of its keys stored.
// Continue and Skip both store the keys, which closes it for good.
import { useCallback, useMemo, useState } from "react";
import { LOCAL_KEY_PREFIXES, perTranscriptKey, readStored, writeStored } from "../../common/storage";
import type { ChannelConfigState } from "../channels/useChannelConfig";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { applyOpeningAnchors, type ConfirmedOpening } from "./openingAnchorApply";
import { type ChannelEnablement, confirmedAnchorsOf, enablementBeforePlayOf, notesWithEnablementBeforePlay } from "./openingAnchors";
import type { OpeningAnchorsPanelProps } from "./OpeningAnchorsPanel";

const keysOf = (id: string) => [perTranscriptKey(LOCAL_KEY_PREFIXES.openingAnchor, id), perTranscriptKey(LOCAL_KEY_PREFIXES.channelGate, id)];

const openingSetupDone = (id: string) => keysOf(id).some((key) => readStored("local", key) === "1");

function storeOpeningSetupDone(id: string): void {
  for (const key of keysOf(id)) writeStored("local", key, "1");
}

/**
 * `open`: the panel shows now. `mounted`: it can still show on this visit, so it is kept (with its
 * drafts) while it waits; once it never can, the page leaves it out and it costs edits nothing.
 */
export function useOpeningAnchors(editor: TranscriptEditorState, channels: ChannelConfigState, setupMode: boolean): { open: boolean; mounted: boolean; panel: OpeningAnchorsPanelProps } {
  const { transcriptId, transcript: row } = editor;
  const [done, setDone] = useState(() => openingSetupDone(transcriptId));
  const words = editor.record.words;
  const mounted = !done && !editor.sample && (!row || confirmedAnchorsOf(row.notesJson) === null);
  const open = mounted && !editor.loading && !!row && words.length > 0 && !editor.isProcessing && row.status !== "PROCESSING" && !setupMode;

  const finish = useCallback(() => {
    storeOpeningSetupDone(transcriptId);
    setDone(true);
  }, [transcriptId]);

  const { saveWordsNow, writeNotes, writeChannelConfig, primaryAudioPath, activityAnalysis } = editor;
  const config = channels.channelConfig;
  const takeChannelConfig = channels.onChannelConfigChange;
  const enablementBeforePlay = useMemo(() => enablementBeforePlayOf(row?.notesJson), [row?.notesJson]);
  const storeEnablementBeforePlay = useCallback(
    (enablement: ChannelEnablement | null) => {
      writeNotes((notes) => notesWithEnablementBeforePlay(notes, enablement)).catch((error) =>
        console.warn("[opening-anchor] the enablement before Play was not stored", error),
      );
    },
    [writeNotes],
  );
  // the anchors' notes write gives the enablement back for good: nothing is left to restore
  const writeAnchorNotes = useCallback(
    (edit: (notesJson: string | null) => string) => writeNotes((notes) => notesWithEnablementBeforePlay(edit(notes), null)),
    [writeNotes],
  );
  const onApply = useCallback(
    (confirmed: ConfirmedOpening) =>
      applyOpeningAnchors(
        {
          audioPath: primaryAudioPath ?? null,
          speechSegments: (activityAnalysis?.activityIntervals ?? []).map(({ start, end }) => ({ start, end })),
          previousConfig: config,
          takeChannelConfig,
          saveWordsNow,
          storeChannelConfig: writeChannelConfig,
          writeNotes: writeAnchorNotes,
          markDone: finish,
        },
        confirmed,
      ),
    [primaryAudioPath, activityAnalysis, config, takeChannelConfig, saveWordsNow, writeChannelConfig, writeAnchorNotes, finish],
  );

  const channelPaths = editor.channelFiles.channelPaths;
  return {
    open,
    mounted,
    panel: {
      open,
      words,
      channels: config,
      channelCount: Math.max(config.length, channelPaths.length),
      suggestedLabels: channels.setupSuggestedLabels,
      mixAudioPath: editor.channelFiles.allMixPath || primaryAudioPath || "",
      channelPaths,
      durationSec: editor.effectiveDurationSec ?? 0,
      activityAnalysis: activityAnalysis ?? null,
      channelConfig: config,
      onChannelConfigChange: takeChannelConfig,
      onApply,
      onSkip: finish,
      enablementBeforePlay,
      onEnablementBeforePlay: storeEnablementBeforePlay,
    },
  };
}
