// The probe facts of a TRM file as the metadata panel shows them, each with its placeholder when
// the probe does not report it.

interface ProbeStream {
  index?: number;
  codec_name?: string;
  codec_type?: string;
  sample_rate?: string | number;
  channels?: number;
  channel_layout?: string;
}

export interface ProbeReply {
  format?: { format_name?: string; duration?: string | number; size?: string | number; bit_rate?: string | number; tags?: Record<string, unknown> };
  streams?: ProbeStream[];
}

const numberOf = (v: unknown): number | undefined => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() ? Number(v) : NaN;
  return Number.isFinite(n) ? n : undefined;
};
const pad = (n: number) => String(n).padStart(2, "0");

export function probeDurationText(duration: unknown): string {
  const s = numberOf(duration);
  if (s === undefined || s < 0) return "--:--:--";
  const whole = Math.floor(s);
  return `${pad(Math.floor(whole / 3600))}:${pad(Math.floor(whole / 60) % 60)}:${pad(whole % 60)}`;
}

const SIZE_UNITS = ["KB", "MB", "GB"];

export function fileSizeText(size: unknown): string {
  const bytes = numberOf(size);
  if (bytes === undefined) return "--";
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(2)} ${SIZE_UNITS[unit]}`;
}

export function bitRateText(bitRate: unknown): string {
  const n = numberOf(bitRate);
  return n === undefined ? "--" : `${(n / 1000).toFixed(0)} kbps`;
}

export function sampleRateText(rate: unknown): string {
  const n = numberOf(rate);
  return n === undefined ? "--" : `${n / 1000} kHz`;
}

export const tagKeyText = (key: string) => key.replace(/_/g, " ");
