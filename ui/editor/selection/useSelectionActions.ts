// The editor page's selection, speaker and alternative-wording actions, bound to the page's latest
// state, with the alternative toast that hides itself 8 s after the newest alternative.
import { showNotice } from "../../common/pageNotice";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { type AlternativeToast, type AlternativeWording, alternativeScrollTarget, alternativeToast, readAlternatives } from "./alternatives";
import { createSelectionActions } from "./selectionActions";

const TOAST_MS = 8000;

export function useSelectionActions(editor: TranscriptEditorState, channelConfig: readonly ChannelConfigEntry[]) {
  const latest = useRef({ editor, channelConfig });
  latest.current = { editor, channelConfig };
  const [toast, setToast] = useState<AlternativeToast | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const actions = useMemo(
    () =>
      createSelectionActions({
        transcriptId: editor.sample ? null : editor.transcriptId,
        words: () => latest.current.editor.record.words,
        durationSec: () => latest.current.editor.effectiveDurationSec,
        peaks: () => latest.current.editor.mixPeaks,
        audio: () => ({ allMixPath: latest.current.editor.channelFiles.allMixPath, fileUrl: latest.current.editor.transcript?.fileUrl }),
        channel: (index) => latest.current.channelConfig.find((c) => c.index === index),
        saveWordsNow: (words) => latest.current.editor.saveWordsNow(words),
        onWordsChange: (words) => latest.current.editor.onWordsChange(words),
        commitEdit: (words, edit) => latest.current.editor.commitEdit(words, edit),
        alternatives: () => readAlternatives(latest.current.editor.alternatives),
        storeAlternatives: (list) => latest.current.editor.storeAlternatives(list),
        showAlternative: (alternative) => {
          setToast(alternativeToast(alternative));
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setToast(null), TOAST_MS);
        },
        hideAlternative: (id) => setToast((shown) => (shown?.id === id ? null : shown)),
        showError: (message) => showNotice(message, "error"),
      }),
    [editor.sample, editor.transcriptId],
  );

  const scrollToAlternative = useCallback((id: string) => {
    const alternative = readAlternatives(latest.current.editor.alternatives).find((a: AlternativeWording) => a.id === id);
    setToast(null);
    if (!alternative) return;
    alternativeScrollTarget(document, alternative)?.scrollIntoView({ behavior: "smooth", block: "center" });
  }, []);

  const retranscribeChannelOptions = useMemo(
    () => channelConfig.map((c) => ({ index: c.index, label: c.label?.trim() || `Channel ${c.index + 1}` })),
    [channelConfig],
  );

  return { ...actions, onListenProofExcludeRange: actions.onRemoveProofForRange, retranscribeChannelOptions, toast, scrollToAlternative };
}

export type SelectionActionsState = ReturnType<typeof useSelectionActions>;
