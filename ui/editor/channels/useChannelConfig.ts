// The page's channel configuration: set by the mixer, dock and panels, its labels carried onto
// the words, written 400 ms after the last change, balanced once from the recording analysis,
// followed by the volume prompts, the smart-channel reassignment and the channel-link repair.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { scheduleTavikDocumentSync } from "../../client";
import { perTranscriptKey, readStored, SESSION_KEY_PREFIXES, writeStored } from "../../common/storage";
import type { ChannelConfigEntry, ChannelListUpdate } from "../audio/multiChannelRules";
import { DelayedWrite } from "../document/pendingWrites";
import { channelHasMixedSpeakers, dominantSpeakerPerChannel, mergeLabelLists, relabelWordsFromChannelLabels } from "../document/speakerLabels";
import { openingWordsByChannel } from "../anchors/openingAnchors";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import {
  autoBalancedConfig,
  channelLabelsFor,
  createSmartChannelTracker,
  labelsFromSuggestions,
  type PromptPair,
  type VolumeCommit,
  type VolumePrompt,
  VolumePrompts,
} from "./channelConfigRules";
import {
  assignmentMetadataOf,
  channelLinkBannerState,
  enabledChannelSetOf,
  enabledChannelsHideAllWords,
  repairChannelEnablement,
  repairChannelLinks,
} from "./channelLinks";
import { boostAndRetranscribeChannel } from "./retranscribeChannel";

const PERSIST_DELAY_MS = 400;

export interface ChannelConfigOptions {
  onlyReplacePlaceholders?: boolean;
  /** The words already carry the labels (an edit of the history renamed both): no relabelling. */
  keepWords?: boolean;
}

/** The stored channel list, entries without an index left out. */
function savedChannelList(json: string | null | undefined): ChannelConfigEntry[] {
  try {
    const list: unknown = json ? JSON.parse(json) : [];
    return Array.isArray(list) ? (list as ChannelConfigEntry[]).filter((c) => typeof c?.index === "number") : [];
  } catch {
    return [];
  }
}

export function useChannelConfig(
  editor: TranscriptEditorState,
  options: { promptRetranscribeAfterVolumeSave?: boolean; aiSuggestedLabels?: readonly (string | null)[] } = {},
) {
  const { transcriptId, transcript: row, sample } = editor;
  const storedId = sample ? null : transcriptId;
  const words = editor.record.words;
  const [config, setConfig] = useState<ChannelConfigEntry[]>([]);
  const [prompts, setPrompts] = useState<PromptPair>({ large: null, compact: null });
  const promptState = useMemo(() => new VolumePrompts(setPrompts), []);
  useEffect(() => () => promptState.closeAll(), [promptState]);
  const latest = useRef({ editor, config, words });
  latest.current = { editor, config, words };
  const savedConfig = useMemo(() => savedChannelList(row?.channelConfig), [row?.channelConfig]);

  // ---- setting the configuration, with the labels carried onto the words ----
  const onChannelConfigChange = useCallback((update: ChannelListUpdate, opts: ChannelConfigOptions = {}) => {
    const previous = latest.current.config;
    const next = typeof update === "function" ? update(previous) : update;
    latest.current.config = next;
    setConfig(next);
    const { editor: page, words: current } = latest.current;
    if (opts.keepWords || !page.transcript || current.length === 0) return;
    const relabelled = relabelWordsFromChannelLabels(current, next, { prevChannelConfig: previous, onlyReplacePlaceholders: opts.onlyReplacePlaceholders });
    if (relabelled !== current) void page.saveWordsNow([...relabelled], "Failed to persist speaker rename");
  }, []);

  // ---- the 400 ms write, then the prompt for a committed volume change ----
  const pendingCommit = useRef<VolumeCommit | null>(null);
  /** The list last written; the engine's first fill from the stored list only sets it, so opening writes nothing. */
  const lastWritten = useRef<string | null>(null);
  const promptOn = options.promptRetranscribeAfterVolumeSave ?? true;
  const writeOptions = useRef({ storedId, promptOn });
  writeOptions.current = { storedId, promptOn };
  // the list as it is when the write goes out: after the wait, or at once when the page goes
  const configWrite = useMemo(
    () =>
      new DelayedWrite(() => {
        const { storedId: id, promptOn: prompt } = writeOptions.current;
        if (!id) return undefined;
        const json = JSON.stringify(latest.current.config);
        return latest.current.editor
          .writeChannelConfig(json)
          .then(() => {
            lastWritten.current = json;
            scheduleTavikDocumentSync(id);
            const commit = pendingCommit.current;
            pendingCommit.current = null;
            if (commit && prompt) promptState.show(commit, latest.current.config);
          })
          .catch((error) => console.error("Failed to persist channel config", error));
      }, PERSIST_DELAY_MS),
    [promptState],
  );
  useEffect(() => {
    if (!storedId || config.length === 0) return;
    const json = JSON.stringify(config);
    if (lastWritten.current === null) {
      lastWritten.current = json;
      return;
    }
    if (json === lastWritten.current && !pendingCommit.current) configWrite.cancel();
    else configWrite.schedule();
  }, [config, storedId, configWrite]);
  useEffect(() => () => void configWrite.flush(), [configWrite]);

  const onChannelVolumeCommit = useCallback((commit: VolumeCommit) => {
    pendingCommit.current = commit;
    promptState.closeAll();
  }, [promptState]);
  const closePrompt = useCallback((size: "large" | "compact") => promptState.close(size), [promptState]);
  const retranscribe = useCallback((prompt: VolumePrompt) => {
    const page = latest.current.editor;
    void boostAndRetranscribeChannel({
      channelIndex: prompt.channelIndex,
      gainPercent: prompt.gainPercent,
      config: latest.current.config,
      allMixPath: page.channelFiles.allMixPath,
      currentWords: () => latest.current.words,
      saveWordsNow: (next) => latest.current.editor.saveWordsNow(next),
      setActivityLabel: page.setActivityLabel,
    });
  }, []);

  // ---- suggested labels ----
  // the words' own speakers first, then the labels the matter analysis suggested
  const aiLabels = options.aiSuggestedLabels;
  const suggestedLabels = useMemo(() => mergeLabelLists(dominantSpeakerPerChannel(words), aiLabels ?? []), [words, aiLabels]);
  // the naming forms (setup panel, opening anchors) also offer a channel's main speaker, however little it said
  const setupSuggestedLabels = useMemo(
    () => mergeLabelLists(suggestedLabels, dominantSpeakerPerChannel(words, { minDominantDurationSec: 0, minDominantShare: 0 })),
    [suggestedLabels, words],
  );
  useEffect(() => {
    const next = labelsFromSuggestions(config, suggestedLabels);
    if (next) onChannelConfigChange(next, { onlyReplacePlaceholders: true });
  }, [config, suggestedLabels, onChannelConfigChange]);

  // ---- once per transcript: auto-balance, label sync on load, enablement repair ----
  const done = useRef({ balance: false, labels: false, enablement: false });
  const [balanceNotice, setBalanceNotice] = useState(false);
  const balanceKey = perTranscriptKey(SESSION_KEY_PREFIXES.mixerAutoBalance, transcriptId);
  useEffect(() => {
    if (done.current.balance || !editor.channelVolumeSeries || config.length < 2) return;
    done.current.balance = true;
    const next = autoBalancedConfig({
      config,
      stored: savedConfig,
      series: editor.channelVolumeSeries,
      multiChannelAudio: editor.hasMultiChannelAudio,
      channelPathCount: editor.channelFiles.channelPaths.length,
    });
    if (!next) return;
    onChannelConfigChange(next, { onlyReplacePlaceholders: true });
    if (readStored("session", balanceKey) !== "dismissed") setBalanceNotice(true);
  }, [config, editor.channelVolumeSeries, savedConfig, editor.hasMultiChannelAudio, editor.channelFiles.channelPaths.length, onChannelConfigChange, balanceKey]);
  const dismissBalanceNotice = useCallback(() => {
    writeStored("session", balanceKey, "dismissed");
    setBalanceNotice(false);
  }, [balanceKey]);

  useEffect(() => {
    if (done.current.labels || !row || words.length === 0 || config.length === 0) return;
    done.current.labels = true;
    if (channelHasMixedSpeakers(words)) return;
    const relabelled = relabelWordsFromChannelLabels(words, config, { onlyReplacePlaceholders: true });
    if (relabelled !== words) void latest.current.editor.saveWordsNow([...relabelled], "Failed to persist speaker label sync on load");
  }, [row, words, config]);

  const enabled = useMemo(() => enabledChannelSetOf(config), [config]);
  const hidesAll = enabledChannelsHideAllWords(words, enabled, config.length);
  useEffect(() => {
    if (done.current.enablement || words.length === 0 || config.length < 2 || !hidesAll) return;
    done.current.enablement = true;
    const next = repairChannelEnablement(config, words);
    if (!next) return;
    latest.current.config = next;
    setConfig(next);
    if (storedId) {
      const json = JSON.stringify(next);
      lastWritten.current = json;
      latest.current.editor.writeChannelConfig(json).catch((error) => console.warn("[tavik:fe] channel enablement sync failed", error));
    }
  }, [hidesAll, words, config, storedId]);

  // ---- channel-link banner and repair ----
  const dismissKey = perTranscriptKey(SESSION_KEY_PREFIXES.channelMismatchDismiss, transcriptId);
  const [linkDismissed, setLinkDismissed] = useState(() => readStored("session", dismissKey) === "1");
  const assignment = useMemo(() => assignmentMetadataOf(row?.stepResults), [row?.stepResults]);
  const linkBanner = useMemo(
    () => channelLinkBannerState({ dismissed: linkDismissed, words, config, series: editor.channelVolumeSeries, assignment }),
    [linkDismissed, words, config, editor.channelVolumeSeries, assignment],
  );
  const dismissLinkBanner = useCallback(() => {
    writeStored("session", dismissKey, "1");
    setLinkDismissed(true);
  }, [dismissKey]);
  const repairLinks = useCallback(async () => {
    const page = latest.current.editor;
    page.setActivityLabel("Repairing channel links");
    try {
      await repairChannelLinks({
        transcriptId,
        words: latest.current.words,
        channelVolumeSeries: page.channelVolumeSeries,
        totalDurationSec: page.effectiveDurationSec,
        sourcePaths: [page.transcript?.sourceFilePath],
        saveWordsNow: page.saveWordsNow,
      });
    } finally {
      page.setActivityLabel(null);
    }
  }, [transcriptId]);

  // ---- smart audio channels over the live levels ----
  const tracker = useMemo(() => createSmartChannelTracker(), []);
  const smartOn = editor.preferences.smartAudioChannels;
  // the last report, read by the transcript's playhead channel hint at its own pace
  const liveLevels = useRef<readonly number[] | null>(null);
  const onLevelsReport = useCallback(
    (levels: readonly number[], info: { playing: boolean; globalTime: number }) => {
      liveLevels.current = levels;
      const moved = tracker.report({
        levels,
        enabled: latest.current.config.filter((c) => c.enabled).map((c) => c.index),
        on: smartOn,
        playing: info.playing,
        time: info.globalTime,
        now: Date.now(),
        words: latest.current.words,
      });
      if (moved) void latest.current.editor.saveWordsNow(moved);
    },
    [tracker, smartOn],
  );

  // ---- values handed on ----
  const wordChannelsWithText = useMemo(() => new Set(words.flatMap((w) => (typeof w.channel === "number" && w.word.trim() ? [w.channel] : []))), [words]);
  // the opening words of each channel, as the opening anchors read them
  const firstWordsByChannel = useMemo(() => {
    const out: Record<number, { start: number; text: string }> = {};
    const byChannel = openingWordsByChannel(words);
    for (const channel of wordChannelsWithText) {
      const first = byChannel.get(channel);
      if (first) out[channel] = { start: first.start, text: first.text };
    }
    return out;
  }, [words, wordChannelsWithText]);
  const assignmentActiveChannels = useMemo(
    () => new Set(Array.isArray(assignment?.activeChannels) ? assignment.activeChannels.filter((n): n is number => typeof n === "number") : []),
    [assignment],
  );
  const enabledChannelIndices = useMemo(() => config.filter((c) => c.enabled).map((c) => c.index), [config]);
  const channelLabels = useMemo(() => channelLabelsFor(config, suggestedLabels), [config, suggestedLabels]);

  return {
    channelConfig: config,
    savedChannelConfig: savedConfig,
    onChannelConfigChange,
    onChannelVolumeCommit,
    prompts,
    closePrompt,
    retranscribe,
    balanceNotice,
    dismissBalanceNotice,
    linkBanner,
    dismissLinkBanner,
    repairLinks,
    onLevelsReport,
    liveLevels,
    firstWordsByChannel,
    wordChannelsWithText,
    assignmentActiveChannels,
    enabledChannelIndices,
    channelLabels,
    setupSuggestedLabels,
  };
}

export type ChannelConfigState = ReturnType<typeof useChannelConfig>;
