// The editor's matter context: the case metadata of the open transcript, its matter fields, the
// analysis and the cloud sync state, for every component below the page's provider.
import { createContext, type ReactNode, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { Transcript } from "../../client";
import type { MerrowSyncState } from "../../online/syncState";
import { useMerrowSyncState } from "../../online/useMerrowSync";
import { type MatterAnalysisPhase, MatterIntelController, type MatterRowWrites } from "./matterIntel";
import { type CaseMetadata, type ChannelAnalysisInput, deriveMatterFields, type MatterFields, type MatterIntelRecord } from "./matterMetadata";

export interface MatterIntelValue {
  open: boolean;
  setOpen: (open: boolean) => void;
  toggle: () => void;
  fields: MatterFields;
  meta: CaseMetadata;
  syncState: MerrowSyncState;
  transcript: Transcript | null;
  analysisPhase: MatterAnalysisPhase;
  analysisError: string | null;
  runAnalysis: (force?: boolean) => Promise<void>;
  setCourt: (value: string) => Promise<void>;
  setJudge: (value: string) => Promise<void>;
  setMatter: (value: string) => Promise<void>;
  setProsecutor: (value: string) => Promise<void>;
  setDefence: (value: string) => Promise<void>;
  applySuggestedCourt: () => Promise<void>;
  applySuggestedJudge: () => Promise<void>;
  applySuggestedMatter: () => Promise<void>;
  applySuggestedProsecutor: () => Promise<void>;
  applySuggestedDefence: () => Promise<void>;
  patchCaseMetadata: (update: (meta: CaseMetadata) => CaseMetadata) => Promise<void>;
  refreshFromTranscript: () => void;
}

const MatterIntelContext = createContext<MatterIntelValue | null>(null);

export function useMatterIntel(): MatterIntelValue {
  const value = useContext(MatterIntelContext);
  if (!value) throw new Error("useMatterIntel must be used within MatterIntelProvider");
  return value;
}

/** For tests and previews that render the matter components with a value of their own. @public */
export const MatterIntelValueProvider = MatterIntelContext.Provider;

export function MatterIntelProvider({
  transcript,
  rowWrites,
  channelAnalysisInput,
  onAiIntelChange,
  children,
}: {
  transcript: Transcript | null;
  rowWrites: MatterRowWrites;
  channelAnalysisInput?: ChannelAnalysisInput | null;
  onAiIntelChange?: (record: MatterIntelRecord | null) => void;
  children?: ReactNode;
}) {
  const callback = useRef(onAiIntelChange);
  callback.current = onAiIntelChange;
  const [controller] = useState(() => new MatterIntelController(rowWrites, (record) => callback.current?.(record)));
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const syncState = useMerrowSyncState();

  useEffect(() => controller.setInputs(transcript, channelAnalysisInput), [controller, transcript, channelAnalysisInput]);

  const t = transcript;
  const channelHash = channelAnalysisInput?.sourceChannelHash;
  const channelCount = channelAnalysisInput?.channelCount;
  useEffect(() => {
    controller.scheduleAutoRun();
    return () => controller.cancelAutoRun();
  }, [controller, t?.id, t?.status, t?.rawJson, t?.fullText, t?.renderedText, channelHash, channelCount]);

  const actions = useMemo(
    () => ({
      setOpen: controller.setOpen,
      toggle: controller.toggle,
      runAnalysis: controller.runAnalysis,
      setCourt: (v: string) => controller.setField("court", v),
      setJudge: (v: string) => controller.setField("judge", v),
      setMatter: (v: string) => controller.setField("matter", v),
      setProsecutor: (v: string) => controller.setField("prosecutor", v),
      setDefence: (v: string) => controller.setField("defence", v),
      applySuggestedCourt: () => controller.applySuggested("court"),
      applySuggestedJudge: () => controller.applySuggested("judge"),
      applySuggestedMatter: () => controller.applySuggested("matter"),
      applySuggestedProsecutor: () => controller.applySuggested("prosecutor"),
      applySuggestedDefence: () => controller.applySuggested("defence"),
      patchCaseMetadata: controller.patchCaseMetadata,
      refreshFromTranscript: controller.refreshFromTranscript,
    }),
    [controller],
  );
  const fields = useMemo(() => deriveMatterFields(transcript, state.meta), [transcript, state.meta]);
  const value = useMemo<MatterIntelValue>(
    () => ({ ...actions, ...state, fields, syncState, transcript }),
    [actions, state, fields, syncState, transcript],
  );
  return <MatterIntelContext.Provider value={value}>{children}</MatterIntelContext.Provider>;
}
