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

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const record = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object";

/** The page's overtalk column entries that have a start, an end and a channel list. */
export function overtalkFromRows(list: readonly unknown[]): InsightOvertalk[] {
  return list.filter(record).flatMap((r) =>
    finite(r.start) && finite(r.end) && Array.isArray(r.channels) ? [{ start: r.start, end: r.end, channels: r.channels.filter(finite) }] : [],
  );
}

/** The page's selection records that have an id and both ends. */
export function selectionsFromRecords(list: readonly unknown[]): InsightSelection[] {
  return list.filter(record).flatMap((s) =>
    (typeof s.id === "string" || finite(s.id)) && finite(s.start) && finite(s.end)
      ? [
          {
            id: String(s.id),
            start: s.start,
            end: s.end,
            createdAt: finite(s.createdAt) ? s.createdAt : 0,
            ...(typeof s.status === "string" ? { status: s.status } : {}),
            ...(typeof s.transcribedText === "string" ? { transcribedText: s.transcribedText } : {}),
          },
        ]
      : [],
  );
}
