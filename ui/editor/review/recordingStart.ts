// The recording's wall-clock start: what the file name says, how the start field shows and sends
// it (local time shown, UTC ISO text sent), and when the "set from filename" notice shows.
import { parseRecordingTimeFromFilename, type RecordingTime } from "../../common/recordingTime";
import { formatRecordingTime, recordingTimeIso } from "../../zevuzoreduz/trmSequence";

const pad = (n: number) => String(n).padStart(2, "0");

export interface DetectedStart {
  iso: string;
  label: string;
}

export function detectedStartOf(path: string | null | undefined): DetectedStart | null {
  const time = parseRecordingTimeFromFilename(path ?? "");
  const iso = recordingTimeIso(time);
  return iso ? { iso, label: formatRecordingTime(time) } : null;
}

const validDate = (iso: string | null | undefined) => {
  if (!iso) return null;
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
};

export function startLabel(iso: string | null | undefined): string {
  const date = validDate(iso);
  return date ? formatRecordingTime({ detected: true, timestamp: date }) : "";
}

/** The start in local time as a date-and-time input holds it (YYYY-MM-DDTHH:MM); empty when unset or invalid. */
export function toLocalInputValue(iso: string | null | undefined): string {
  const d = validDate(iso);
  if (!d) return "";
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** An input value (local time) as UTC ISO text; null when it is not a valid date. */
export function fromLocalInputValue(value: string): string | null {
  if (!value) return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
}

export const INVALID_START_MESSAGE = "Invalid date format. Use YYYY-MM-DD HH:MM:SS";

/**
 * An answer to the recording-start prompt: null (cancelled) keeps the start, a blank answer clears
 * it, a date becomes ISO text, anything else is invalid. "YYYY-MM-DD HH:MM:SS" reads as local time.
 */
export function startFromPromptAnswer(answer: string | null): { kind: "keep" } | { kind: "set"; iso: string | null } | { kind: "invalid" } {
  if (answer === null) return { kind: "keep" };
  const text = answer.trim();
  if (!text) return { kind: "set", iso: null };
  const d = new Date(/^\d{4}-\d{2}-\d{2} \d/.test(text) ? text.replace(" ", "T") : text);
  return Number.isNaN(d.getTime()) ? { kind: "invalid" } : { kind: "set", iso: d.toISOString() };
}

export type CompactView = "fromFilename" | "offer" | "set" | "form";

/** Which face the collapsed compact field shows; "form" when only the form fits. */
export function compactView(state: { expanded: boolean; touched: boolean; scheduledStartAt: string | null; detectedIso: string | null }): CompactView {
  if (state.expanded) return "form";
  const set = !!state.scheduledStartAt;
  if (set && !state.touched && state.scheduledStartAt === state.detectedIso) return "fromFilename";
  if (!set && !state.detectedIso) return "offer";
  return set ? "set" : "form";
}

const TOAST_WINDOW_MS = 60_000;

/** The start-time notice shows while the start set lies less than 60 s from the file name's time. */
export function startTimeToastVisible(state: {
  parsedTime: RecordingTime;
  scheduledStartAt: string | null | undefined;
  dismissed: boolean;
  audioReadyShown: boolean;
}): boolean {
  const detected = recordingTimeIso(state.parsedTime);
  const set = validDate(state.scheduledStartAt);
  if (!detected || !set || state.dismissed || state.audioReadyShown) return false;
  return Math.abs(set.getTime() - Date.parse(detected)) < TOAST_WINDOW_MS;
}
