// The editor's stored preference flags: read once when the page opens, written back on mount and
// on every change.
import { useCallback, useEffect, useState } from "react";
import { LOCAL_KEYS, readFlag, writeFlag } from "../common/storage";

const PREFERENCE_KEYS = {
  listenTrailEnabled: LOCAL_KEYS.listenTrail,
  listenTrailAutoConfirm: LOCAL_KEYS.listenTrailAutoConfirm,
  skipSilencesEnabled: LOCAL_KEYS.skipSilences,
  timeLinearLayoutEnabled: LOCAL_KEYS.timeLinearLayout,
  showWordTimings: LOCAL_KEYS.wordTimings,
  smartAudioChannels: LOCAL_KEYS.smartAudioChannels,
  doubleSpacePlayPauseInEdit: LOCAL_KEYS.doubleSpacePlayPauseEdit,
  channelActivityLedsEnabled: LOCAL_KEYS.channelActivityLeds,
  linkWaveformToVisibleTranscript: LOCAL_KEYS.linkWaveformVisibleTranscript,
} as const;
type PreferenceFlag = keyof typeof PREFERENCE_KEYS;
type PreferenceFlags = Record<PreferenceFlag, boolean>;

function readPreferences(audioFirstSetup: boolean): PreferenceFlags {
  const flags = Object.fromEntries(Object.entries(PREFERENCE_KEYS).map(([name, key]) => [name, readFlag(key)])) as PreferenceFlags;
  // an audio-first visit starts with the listen trail off, and stores it so
  if (audioFirstSetup) flags.listenTrailEnabled = false;
  return flags;
}

export function useEditorPreferences(audioFirstSetup: boolean) {
  const [preferences, setPreferences] = useState(() => readPreferences(audioFirstSetup));
  useEffect(() => {
    for (const [name, key] of Object.entries(PREFERENCE_KEYS)) writeFlag(key, preferences[name as PreferenceFlag]);
  }, [preferences]);
  const setPreference = useCallback((name: PreferenceFlag, on: boolean) => setPreferences((p) => ({ ...p, [name]: on })), []);
  return { preferences, setPreference };
}
