// The telemetry panel's figures, worked out from the transcript row and its words: tiles, cost by
// stage, perf spans, frame roll-ups, step bars and the speaker-assignment summary.
import { extractLatestRecipeProvenance, type RecipeProvenanceRecord } from "../../../pipeline/ts";
import type { Transcript } from "../../client";
import { parseStepArray } from "./reviewIssues";
import { parseTimingEvents, stepOutcomesFromTimingEvents, type StepOutcome, type TimingEvent } from "./stepReaders";

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => !!v && typeof v === "object" && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

const ASSIGNMENT_KEYS = [
  "speakerStrategy",
  "activeChannelCount",
  "distinctDiarizationSpeakers",
  "splitStrategy",
  "trmCount",
  "rmsMode",
  "channelCount",
  "skipped",
  "reason",
  "diarizationLabelsPreserved",
];

/** "key=value" for the speaker-assignment keys a step's metadata holds, then the speaker distribution. */
export function assignmentSummary(metadata: unknown): string {
  if (!isObject(metadata)) return "";
  const parts: string[] = [];
  for (const key of ASSIGNMENT_KEYS) {
    const value = metadata[key];
    if (value === undefined || value === null || value === "") continue;
    parts.push(`${key}=${typeof value === "object" ? JSON.stringify(value) : String(value)}`);
  }
  if (isObject(metadata.speakerDistribution)) parts.push(`speakers=${JSON.stringify(metadata.speakerDistribution)}`);
  return parts.join(" · ");
}

interface SpanBar {
  name: string;
  seconds: string;
  share: number;
}

interface FrameRow {
  name: string;
  frames: number;
  slowPercent: string;
  p95Ms: string;
}

interface StepBar {
  label: string;
  seconds: string;
  share: number;
  failed: boolean;
  summary: string;
}

export interface Telemetry {
  audioTile: string;
  aiTotalTile: string;
  stepWallTile: string;
  telemetryRows: number;
  costByStage: [string, string][];
  provenance: RecipeProvenanceRecord | null;
  stepOutcomes: StepOutcome[];
  spans: SpanBar[];
  frames: FrameRow[];
  steps: StepBar[];
  timingStream: string[];
  speakerCount: number;
  channelCount: number;
  assignmentMetadata?: Json;
}

const valueOf = (e: TimingEvent): Json => (isObject(e.value) ? e.value : {});

/** The row's cost by stage as the core rolled it up from the usage ledger; unreadable reads as none. */
function costByStage(json: string | null | undefined): [string, number][] {
  if (!json) return [];
  try {
    const parsed: unknown = JSON.parse(json);
    return isObject(parsed) ? Object.entries(parsed).flatMap(([stage, cost]) => (num(cost) !== undefined ? [[stage, cost as number]] : [])) : [];
  } catch {
    return [];
  }
}

export function buildTelemetry(row: Transcript | null | undefined, words: readonly { speaker?: string; channel?: number }[]): Telemetry {
  const events = parseTimingEvents(row?.timingEventsJson);
  const steps = parseStepArray(row?.stepResults);
  const totalCost = num(row?.totalAiCostUsd);

  const spanEvents = events.filter((e) => e.kind === "timing.span").slice(-20);
  const longestSpan = Math.max(1, ...spanEvents.map((e) => num(valueOf(e).durationMs) ?? 0));
  const spans = spanEvents.map((e) => {
    const ms = num(valueOf(e).durationMs) ?? 0;
    return { name: String(valueOf(e).name ?? ""), seconds: `${(ms / 1000).toFixed(2)}s`, share: ms / longestSpan };
  });

  const frames = events
    .filter((e) => e.kind === "timing.frame")
    .slice(-12)
    .map((e) => {
      const v = valueOf(e);
      const count = num(v.frames) ?? 0;
      return {
        name: String(v.name ?? ""),
        frames: count,
        slowPercent: count > 0 ? (((num(v.slowFrames) ?? 0) / count) * 100).toFixed(1) : "—",
        p95Ms: (num(v.p95Ms) ?? 0).toFixed(1),
      };
    });

  const longestStep = Math.max(1, ...steps.map((s) => num(s.executionTime) ?? 0));
  const stepBars = steps.map((s) => {
    const ms = num(s.executionTime) ?? 0;
    return {
      label: String(s.stepName ?? s.name ?? s.stepId ?? ""),
      seconds: `${(ms / 1000).toFixed(2)}s`,
      share: ms / longestStep,
      failed: s.success === false,
      summary: assignmentSummary(s.metadata),
    };
  });
  const wallMs = steps.reduce((sum, s) => sum + (num(s.executionTime) ?? 0), 0);

  const speakers = new Set<string>();
  const channels = new Set<number>();
  for (const w of words) {
    const s = (w.speaker ?? "").replace(/\u200B/g, "").trim();
    if (s) speakers.add(s);
    if (num(w.channel) !== undefined) channels.add(w.channel!);
  }
  const assignment = [...steps].reverse().find((s) => s.stepId === "channel-based-speaker-assignment");

  const telemetry: Telemetry = {
    audioTile: num(row?.duration) !== undefined ? `${(row!.duration as number).toFixed(0)}s` : "—",
    aiTotalTile: totalCost !== undefined ? `$${totalCost.toFixed(4)}` : "—",
    stepWallTile: `${(wallMs / 1000).toFixed(1)}s`,
    telemetryRows: events.length,
    costByStage: costByStage(row?.costByStageJson).map(([stage, cost]) => [stage, `$${cost.toFixed(4)}`]),
    provenance: extractLatestRecipeProvenance(events),
    stepOutcomes: stepOutcomesFromTimingEvents(events),
    spans,
    frames,
    steps: stepBars,
    timingStream: events
      .filter((e) => e.kind !== "recipe.stepOutcome")
      .slice(-40)
      .map((e) => JSON.stringify(e)),
    speakerCount: speakers.size,
    channelCount: channels.size,
  };
  if (isObject(assignment?.metadata)) telemetry.assignmentMetadata = assignment.metadata;
  return telemetry;
}
