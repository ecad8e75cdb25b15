// The review insights drawer's lists: checkpoints by time, selections newest first, overtalk by
// start, and where a click on a row seeks to.

export interface InsightCheckpoint {
  id: string;
  time: number;
  note?: string;
}

export interface InsightSelection {
  id: string;
  start: number;
  end: number;
  createdAt: number;
  status?: string;
  transcribedText?: string;
}

export interface InsightOvertalk {
  start: number;
  end: number;
  channels: readonly number[];
}

/** A row jumps to half a second before its time, never before the start. */
export const insightSeekTime = (time: number) => Math.max(0, time - 0.5);

export const byTime = <T extends { time: number }>(list: readonly T[]) => [...list].sort((a, b) => a.time - b.time);
export const newestFirst = <T extends { createdAt: number }>(list: readonly T[]) => [...list].sort((a, b) => b.createdAt - a.createdAt);
export const byStart = <T extends { start: number }>(list: readonly T[]) => [...list].sort((a, b) => a.start - b.start);

export const overtalkChannelsText = (channels: readonly number[]) => channels.map((c) => `Ch ${c + 1}`).join(", ");
