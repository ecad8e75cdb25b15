// Small readers of a transcript's step results, timing events and notes that several editor
// panels share. Every reader tolerates missing or malformed input and answers empty values.
import { readTrmSegmentManifest, type TrmSegmentManifestEntry } from "../../zevuzoreduz/trmSequence";
import { cleanSpeaker } from "../document/speakerLabels";
import { lastStepMetadata, parseStepArray } from "./reviewIssues";

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => !!v && typeof v === "object" && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** The start of every segment or chunk after the first, when it is a number above 0. */
export function segmentBoundaryTimes(entries: readonly { startSec?: unknown }[]): number[] {
  return entries.slice(1).flatMap((e) => {
    const t = num(e.startSec);
    return t !== undefined && t > 0 ? [t] : [];
  });
}

export interface PipelineDiagnostics {
  distinctSpeakers: number;
  distinctChannels: number;
  speakerSample: string[];
  channelSample: number[];
  channelSpeakerMismatch: boolean;
  assignmentStrategy?: string;
  activeChannelCount?: number;
  distinctDiarizationSpeakers?: number;
  assignmentSkipped: boolean;
  speakerDistribution?: Json;
}

/** Speaker and channel facts of the words, and what the speaker-assignment steps reported. */
export function buildPipelineDiagnostics(
  words: readonly { speaker?: string; channel?: number }[],
  stepResultsRaw: unknown,
): PipelineDiagnostics {
  const speakers: string[] = [];
  const channels = new Set<number>();
  for (const w of words) {
    const speaker = cleanSpeaker(w.speaker);
    if (speaker && !speakers.includes(speaker)) speakers.push(speaker);
    if (num(w.channel) !== undefined) channels.add(w.channel!);
  }
  const steps = parseStepArray(stepResultsRaw);
  const assignment = lastStepMetadata(steps, "channel-based-speaker-assignment");
  const volume = lastStepMetadata(steps, "channel-volume-analysis");
  const diagnostics: PipelineDiagnostics = {
    distinctSpeakers: speakers.length,
    distinctChannels: channels.size,
    speakerSample: speakers.slice(0, 6),
    channelSample: [...channels].sort((a, b) => a - b).slice(0, 6),
    channelSpeakerMismatch: channels.size >= 2 && speakers.length <= 1,
    assignmentSkipped: assignment?.skipped === true,
  };
  if (typeof assignment?.speakerStrategy === "string") diagnostics.assignmentStrategy = assignment.speakerStrategy;
  const active = num(assignment?.activeChannelCount) ?? num(volume?.activeChannelCount);
  if (active !== undefined) diagnostics.activeChannelCount = active;
  const diarization = num(assignment?.distinctDiarizationSpeakers);
  if (diarization !== undefined) diagnostics.distinctDiarizationSpeakers = diarization;
  if (isObject(assignment?.speakerDistribution)) diagnostics.speakerDistribution = assignment.speakerDistribution;
  return diagnostics;
}

export interface TimingEvent {
  kind?: unknown;
  value?: unknown;
  [field: string]: unknown;
}

/** A row's `timingEventsJson` as a list of event objects; anything else is empty. */
export function parseTimingEvents(raw: unknown): TimingEvent[] {
  return parseStepArray(raw);
}

export interface StepOutcome {
  stepId: string;
  success: boolean;
  durationMs?: number;
  metadata?: Json;
}

export function stepOutcomesFromTimingEvents(events: readonly TimingEvent[]): StepOutcome[] {
  return events.flatMap((event) => {
    if (event.kind !== "recipe.stepOutcome" || !isObject(event.value)) return [];
    const value = event.value;
    const stepId = typeof value.stepId === "string" ? value.stepId : "";
    if (!stepId) return [];
    const outcome: StepOutcome = { stepId, success: value.success === true };
    const duration = num(value.durationMs);
    if (duration !== undefined) outcome.durationMs = duration;
    if (isObject(value.metadata)) outcome.metadata = value.metadata;
    return [outcome];
  });
}

export function trmSegmentManifestFromNotes(row: { notesJson?: unknown; notes_json?: unknown } | null | undefined): TrmSegmentManifestEntry[] {
  const notes = row?.notesJson ?? row?.notes_json;
  return readTrmSegmentManifest(typeof notes === "string" ? notes : null);
}
