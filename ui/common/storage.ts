// The one registry of the web view's storage keys and of the window events between components.
// Every key and event name is written here once; readers and writers import the constants.
// Storage access is guarded: unavailable storage, a full quota or a bad value gives the default
// and nothing is reported.

/** Local storage: lasts across restarts for the user's web-view profile. */
export const LOCAL_KEYS = {
  perf: "tavik:perf",
  multiTrmDiag: "tavik:multi-trm-diag",
  editTourCompleted: "tavik-desktop-proofreader-edit-tour-v1-completed",
  listenTrail: "tavik-proofreader-listen-trail",
  listenTrailAutoConfirm: "tavik-proofreader-listen-trail-auto-confirm",
  skipSilences: "tavik-proofreader-skip-silences",
  smartAudioChannels: "tavik-proofreader-smart-audio-chs",
  wordTimings: "tavik-proofreader-word-timings",
  timeLinearLayout: "tavik-proofreader-time-linear-layout",
  doubleSpacePlayPauseEdit: "tavik-proofreader-double-space-play-pause-edit",
  channelActivityLeds: "tavik-proofreader-channel-activity-leds",
  linkWaveformVisibleTranscript: "tavik_link_waveform_visible_transcript",
  toolsStack: "tavik-proofreader-tools-stack",
  jsonInspectorPos: "tavik-proofreader-json-inspector-pos",
  /** Owned by the recipe runner; the golden-run boot writes "0". */
  recipeWorker: "tavik:recipe-worker",
} as const;

/** Local storage keys that end in a transcript id. */
export const LOCAL_KEY_PREFIXES = {
  transcriptSteps: "kestrin.transcript_steps.",
  openingAnchor: "tavik_opening_anchor_",
  channelGate: "tavik_gate_ch_",
  alignmentDriftAnswer: "tavik_alignment_drift_answer_",
} as const;

/** Session storage: lasts as long as the window; a second window has its own. */
export const SESSION_KEYS = {
  transcriptListCache: "tavik:transcript-list-cache:v1",
  updateBannerDismissed: "tavik-update-banner-dismissed",
} as const;

/**
 * Session storage keys that end in a transcript id.
 * @public
 */
export const SESSION_KEY_PREFIXES = {
  setupDismissed: "tavik_setup_dismissed_",
  openJobQualityDismiss: "tavik_open_job_quality_dismiss:",
  mixerAutoBalance: "tavik_mixer_auto_balance_",
  channelMismatchDismiss: "tavik:channel-mismatch-dismiss:",
  alignmentDriftDismiss: "tavik_alignment_drift_dismiss_",
  reviewIssueReviewed: "tavik:review-issue-reviewed:",
  mixWavePaths: "tavik_proof_mix_wave_paths_",
} as const;

/** The default-on / default-off flags and their defaults. */
const FLAG_DEFAULTS: Record<string, boolean> = {
  [LOCAL_KEYS.perf]: true,
  [LOCAL_KEYS.multiTrmDiag]: true,
  [LOCAL_KEYS.listenTrail]: true,
  [LOCAL_KEYS.listenTrailAutoConfirm]: true,
  [LOCAL_KEYS.skipSilences]: false,
  [LOCAL_KEYS.smartAudioChannels]: false,
  [LOCAL_KEYS.wordTimings]: false,
  [LOCAL_KEYS.timeLinearLayout]: false,
  [LOCAL_KEYS.doubleSpacePlayPauseEdit]: false,
  [LOCAL_KEYS.channelActivityLeds]: true,
  [LOCAL_KEYS.linkWaveformVisibleTranscript]: true,
};

/** Window events, dispatched on the page's window object. */
export const WINDOW_EVENTS = {
  triggerUpload: "trigger-upload",
  uploadRequest: "tavik:upload-request",
  transcriptsRefresh: "tavik:transcripts-refresh",
  editTourReplay: "tavik-proofreader-edit-tour-replay",
} as const;

/** Events the core (or the shell's log plugin) emits and the interface hears. */
export const CORE_EVENTS = {
  jobProgress: "tavik:job:progress",
  menuAction: "menu-action",
  desktopUpdateAvailable: "desktop-update-available",
  desktopUpdateProgress: "desktop-update-progress",
  documentSynced: "tavik-document-synced",
  documentSyncError: "tavik-document-sync-error",
  documentKeptBeside: "tavik-document-kept-beside",
  log: "log://log",
  packagesOpened: "tavik-packages-opened",
  trmFilesOpened: "trm-files-opened",
  goldenFfmpegDone: "golden-ffmpeg-done",
} as const;

export type StorageArea = "local" | "session";

function area(which: StorageArea): Storage | undefined {
  try {
    return which === "local" ? globalThis.localStorage : globalThis.sessionStorage;
  } catch {
    return undefined;
  }
}

export function readStored(which: StorageArea, key: string): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(which: StorageArea, key: string, value: string): void {
  try {
    area(which)?.setItem(key, value);
  } catch {
    // storage unavailable or full: the value simply does not last
  }
}

export function removeStored(which: StorageArea, key: string): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    // nothing to remove where there is no storage
  }
}

/**
 * A default-on flag is off only for "0"; a default-off flag is on only for "1", so a stray value
 * such as "true" leaves it at its default.
 */
export function flagFromText(text: string | null, defaultOn: boolean): boolean {
  return defaultOn ? text !== "0" : text === "1";
}

export function readFlag(key: string, defaultOn = FLAG_DEFAULTS[key] ?? false): boolean {
  return flagFromText(readStored("local", key), defaultOn);
}

export function writeFlag(key: string, on: boolean): void {
  writeStored("local", key, on ? "1" : "0");
}

/** A JSON value under a key, or the fallback when absent, unparsable or refused by `accept`. */
export function readStoredJson<T>(
  which: StorageArea,
  key: string,
  fallback: T,
  accept: (value: unknown) => value is T = (_v): _v is T => true,
): T {
  const text = readStored(which, key);
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

export function writeStoredJson(which: StorageArea, key: string, value: unknown): void {
  writeStored(which, key, JSON.stringify(value));
}

export function perTranscriptKey(prefix: string, transcriptId: string): string {
  return prefix + transcriptId;
}
