// Desktop notifications when background jobs end, through the shell's notification plug-in.
import {
  type DesktopNotification,
  isNotificationPermissionGranted,
  type JobSnapshot,
  requestNotificationPermission,
  sendNotification,
  subscribeAllJobProgress,
} from "../client";
import { isEditorRoute } from "../common/routePaths";

const JOB_LABELS: Record<string, string> = {
  audioPrep: "Audio prep",
  peaks: "Waveform peaks",
  channelSplit: "Channel split",
  ffprobe: "Audio probe",
  libraryCopy: "Library copy",
  recipeStep: "Recipe step",
  whisperxPrediction: "WhisperX",
  activityScan: "Speech activity (VAD)",
};

export const FINISHED_BODY = "Audio prep finished — waveform and analysis are up to date.";
const ERROR_BODY_LIMIT = 200;

export function jobNotification(job: JobSnapshot & { payload?: { error?: unknown } | null }): DesktopNotification | null {
  const status = String(job.status ?? "").toLowerCase();
  if (status !== "done" && status !== "failed") return null;
  const label = job.kind ? (JOB_LABELS[job.kind] ?? job.kind) : "Background job";
  if (status === "done") return { title: `${label} ready`, body: FINISHED_BODY };
  const error = job.payload?.error;
  return { title: `${label} failed`, body: typeof error === "string" && error ? error.slice(0, ERROR_BODY_LIMIT) : "See logs for details." };
}

async function notificationsGranted(): Promise<boolean> {
  try {
    const decided = typeof Notification !== "undefined" ? Notification.permission : "default";
    if (decided !== "default") return decided === "granted";
    if (await isNotificationPermissionGranted()) return true;
    return (await requestNotificationPermission()) === "granted";
  } catch {
    return false;
  }
}

// The path this document started on: a transcript window starts on its editor route, the main
// window anywhere else.
const START_PATH = typeof location === "undefined" ? "/" : location.pathname;
export const isMainWindow = (startPath = START_PATH) => !isEditorRoute(startPath);

let installed = false;

/** One notifier per window; a second installation does nothing and gets a no-op remover. */
export function installJobNotifier(): () => void {
  if (installed) return () => {};
  installed = true;
  let stop: (() => void) | undefined;
  let removed = false;
  void subscribeAllJobProgress((job) => {
    const note = jobNotification(job);
    if (!note) return;
    void notificationsGranted().then((granted) => {
      if (granted) sendNotification(note).catch(() => {});
    });
  }).then((unlisten) => (removed ? unlisten() : (stop = unlisten)));
  return () => {
    removed = true;
    installed = false;
    stop?.();
  };
}
