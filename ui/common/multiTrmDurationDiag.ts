// Console diagnostics of multi-TRM imports: where each duration came from and which one won.
// Switched off with "0" under "tavik:multi-trm-diag"; never throws.
import { perfTrace } from "./perfTrace";
import { LOCAL_KEYS, readStored } from "./storage";

const MULTI_TRM_DIAG_PREFIX = "[tavik:multi-trm-diag]";

function isMultiTrmDiagEnabled(): boolean {
  return readStored("local", LOCAL_KEYS.multiTrmDiag) !== "0";
}

export function basename(path: string | null | undefined): string {
  if (!path) return "";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function logMultiTrmDiag(event: string, data: Record<string, unknown> = {}): void {
  if (!isMultiTrmDiagEnabled()) return;
  try {
    console.info(`${MULTI_TRM_DIAG_PREFIX} ${event} ${JSON.stringify({ at: new Date().toISOString(), ...data })}`);
  } catch {
    // diagnostics never throw
  }
}

const INGEST_PARTS = ["concatDurationMs", "splitDurationMs", "mixSegmentDurationMs", "channelSegmentDurationMs"];

/** @public */
export function logTrmIngestPerf(transcriptId: string, data: Record<string, unknown>): void {
  logMultiTrmDiag("ingest-perf", { transcriptId, ...data });
  const total =
    typeof data.processingTimeMs === "number"
      ? data.processingTimeMs
      : INGEST_PARTS.reduce((sum, key) => sum + (typeof data[key] === "number" ? (data[key] as number) : 0), 0);
  if (total > 0) perfTrace.emitSpan("trm.ingest", total, { category: "audio", transcriptId, meta: data });
}

export interface ChannelFilesDiag {
  allMixPath?: string;
  allMixBasename?: string;
  channelPathCount?: number;
  channelBasenames?: string[];
  totalDurationSec?: number;
  duration?: number;
  rawKeys: string[];
}

export function parseChannelFilesDiag(channelFilesJson: string | null | undefined): ChannelFilesDiag | null {
  if (!channelFilesJson) return null;
  let parsed: Record<string, unknown>;
  try {
    parsed = JSON.parse(channelFilesJson);
    if (!parsed || typeof parsed !== "object") return { rawKeys: ["<invalid json>"] };
  } catch {
    return { rawKeys: ["<invalid json>"] };
  }
  const diag: ChannelFilesDiag = { rawKeys: Object.keys(parsed) };
  if (typeof parsed.allMixPath === "string") {
    diag.allMixPath = parsed.allMixPath;
    diag.allMixBasename = basename(parsed.allMixPath);
  }
  if (Array.isArray(parsed.channelPaths)) {
    const paths = parsed.channelPaths.filter((p): p is string => typeof p === "string");
    diag.channelPathCount = paths.length;
    diag.channelBasenames = paths.map(basename);
  }
  if (typeof parsed.totalDurationSec === "number") diag.totalDurationSec = parsed.totalDurationSec;
  if (typeof parsed.duration === "number") diag.duration = parsed.duration;
  return diag;
}

export function auditTranscriptPlaybackRow(
  event: string,
  row: { id?: string; filename?: string | null; duration?: number | null; fileUrl?: string | null; channelFiles?: string | null } | null,
): void {
  const duration = typeof row?.duration === "number" ? row.duration : null;
  logMultiTrmDiag(event, {
    transcriptId: row?.id,
    filename: row?.filename,
    durationSec: duration,
    durationMin: duration === null ? null : Math.round((duration / 60) * 10) / 10,
    fileUrlBasename: basename(row?.fileUrl),
    fileUrl: row?.fileUrl,
    channelFiles: parseChannelFilesDiag(row?.channelFiles),
  });
}

export interface ProofreaderDurationData {
  chosenSec?: number;
  timelineTotalDurationSec?: number;
  transcriptDuration?: number;
  peaksDuration?: number;
  channelPeakDurations?: Record<string, number>;
  maxWordEndSec?: number;
}

export function auditProofreaderDuration(transcriptId: string | null | undefined, data: ProofreaderDurationData): void {
  if (!isMultiTrmDiagEnabled()) return;
  try {
    const ok = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;
    const sources: [string, unknown][] = [
      ["timeline.totalDurationSec (audio_chunks)", data.timelineTotalDurationSec],
      ["transcript.duration (sqlite)", data.transcriptDuration],
      ["peaks.duration (mix waveform)", data.peaksDuration],
      ...Object.entries(data.channelPeakDurations ?? {}).map(([k, v]): [string, unknown] => [`channelPeaks[${k}].duration`, v]),
      ["maxWordEnd (transcript words)", data.maxWordEndSec],
    ];
    const rows = sources.filter((s): s is [string, number] => ok(s[1]));
    const winner = rows.reduce<[string, number] | null>((best, r) => (!best || r[1] > best[1] ? r : best), null);
    const shown = data.chosenSec ?? winner?.[1];
    console.groupCollapsed(`${MULTI_TRM_DIAG_PREFIX} proofreader-duration ${transcriptId || "?"} → ${shown ?? "?"}s`);
    console.table(rows.map(([source, sec]) => ({ source, minutes: (sec / 60).toFixed(2), seconds: sec })));
    if (winner) console.info("Winner (max):", winner[0], `(${winner[1]}s)`);
    if (winner && typeof data.chosenSec === "number" && Math.abs(data.chosenSec - winner[1]) > 0.5) {
      console.warn("chosenSec differs from recomputed max — check memo deps");
    }
    console.groupEnd();
  } catch {
    // diagnostics never throw
  }
}
