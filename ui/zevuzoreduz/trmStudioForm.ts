// The From-MP3s form of TRM Studio: four channel slots and an output path.

export type Slots = [string | null, string | null, string | null, string | null];

export const EMPTY_SLOTS: Slots = [null, null, null, null];

/** The first chosen path that is an MP3, or null. */
export function firstMp3(paths: readonly string[] | null | undefined): string | null {
  return paths?.find((p) => p.toLowerCase().endsWith(".mp3")) ?? null;
}

/** The form's refusal before anything is sent, or null when it can be sent. */
export function createTrmProblem(slots: Slots, outputPath: string): string | null {
  if (!outputPath.trim()) return "Choose an output .trm path first.";
  if (!slots.some((s) => s)) return "Assign at least one MP3 to a channel.";
  return null;
}

export function describeCreatedTrm(reply: { channels: number; sampleRate: number; durationSec: number; channelLayout?: string | null }): string {
  const base = `${reply.channels} channels · ${reply.sampleRate} Hz · ${reply.durationSec.toFixed(1)}s`;
  return reply.channelLayout ? `${base} · ${reply.channelLayout}` : base;
}
