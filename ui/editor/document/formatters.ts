// Time texts of the editor. Every formatter takes seconds; a value that is not finite or is
// negative is invalid.
const valid = (t: number) => Number.isFinite(t) && t >= 0;
const pad = (n: number, width = 2) => String(n).padStart(width, "0");
const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? "" : "s"}`;

/** @public */
export function formatClockMs(t: number): string {
  if (!valid(t)) return "00:00:00.000";
  const ms = Math.floor(t * 1000 + 0.000001);
  const s = Math.floor(ms / 1000);
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}.${pad(ms % 1000, 3)}`;
}

/** @public */
export function formatClock(t: number): string {
  if (!valid(t)) return "00:00:00";
  const s = Math.floor(t);
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}`;
}

/** @public */
export function formatPlayTime(t: number, options: { totalDurationSec?: number } = {}): string {
  if (!valid(t)) return "0:00";
  const s = Math.floor(t);
  if (t >= 3600 || (options.totalDurationSec ?? 0) >= 3600) return `${Math.floor(s / 3600)}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}`;
  return `${Math.floor(s / 60)}:${pad(s % 60)}`;
}

/** @public */
export function formatDurationWords(t: number): string {
  if (!valid(t)) return "Unknown";
  const s = Math.floor(t);
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor(s / 60) % 60;
  const seconds = s % 60;
  if (hours > 0) return minutes ? `${plural(hours, "Hr")} ${plural(minutes, "Min")}` : plural(hours, "Hr");
  const parts = [];
  if (minutes) parts.push(plural(minutes, "Min"));
  if (seconds || !minutes) parts.push(plural(seconds, "Sec"));
  return parts.join(" ");
}

/** @public */
export function formatWallClockOrElapsed(t: number, scheduledStartMs?: number | null): string {
  const seconds = valid(t) ? t : 0;
  if (typeof scheduledStartMs === "number" && Number.isFinite(scheduledStartMs)) {
    const at = new Date(scheduledStartMs + seconds * 1000);
    return `${pad(at.getHours())}:${pad(at.getMinutes())}:${pad(at.getSeconds())}.${pad(at.getMilliseconds(), 3)}`;
  }
  if (seconds >= 3600) return formatClockMs(seconds);
  return formatClockMs(seconds).slice(3);
}

/** @public */
export function formatShortDuration(t: number): string {
  const s = valid(t) ? t : 0;
  if (s < 60) return `${s.toFixed(1)}s`;
  return `${Math.floor(s / 60)}m ${Math.floor(s % 60)}s`;
}

/** @public */
export function formatSecondsPrecise(t: number): string {
  const s = valid(t) ? t : 0;
  if (s < 60) return `${s.toFixed(2)}s`;
  return `${Math.floor(s / 60)}:${(s % 60).toFixed(2).padStart(5, "0")}`;
}

/** @public */
export function formatRangePrecise(a: number, b: number): string {
  return `${formatSecondsPrecise(a)} – ${formatSecondsPrecise(b)}`;
}

/** @public */
export function formatMinSec(t: number): string {
  const s = Math.floor(valid(t) ? t : 0);
  return `${Math.floor(s / 60)}:${pad(s % 60)}`;
}

/** The file name without folder and extension, cut with "…" past `max` characters. @public */
export function shortFileLabel(path: string, max = 24): string {
  const name = (path.split(/[\\/]/).pop() ?? "").trim();
  const dot = name.lastIndexOf(".");
  const stem = (dot > 0 ? name.slice(0, dot) : name).trim();
  return stem.length > max ? `${stem.slice(0, max - 1)}…` : stem;
}

/** @public */
export function parseTimestampMs(text: string | null | undefined): number | undefined {
  if (!text || !text.trim()) return undefined;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? undefined : ms;
}
