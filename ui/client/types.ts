// Records as the core sends them. Only the fields the interface reads are named; the rest pass
// through untouched.

/** The totals the core rolls up from a transcript's usage ledger and keeps in its row. */
export interface UsageTotals {
  totalAiCostUsd: number | null;
  totalInputTokens: number | null;
  totalOutputTokens: number | null;
  lastAiUsageAt: string | null;
  totalAsrCostUsd: number | null;
  totalLlmCostUsd: number | null;
  /** Cost by stage, a JSON object of numbers. */
  costByStageJson: string | null;
}

/** A transcript row: the full form, or the editor form whose heavy columns are null. */
export interface Transcript extends Partial<UsageTotals> {
  id: string;
  filename?: string | null;
  status?: string | null;
  createdAt?: string | null;
  completedAt?: string | null;
  duration?: number | null;
  fullText?: string | null;
  renderedText?: string | null;
  rawJson?: string | null;
  stepResults?: string | null;
  fileUrl?: string | null;
  sourceFilePath?: string | null;
  openedFromPath?: string | null;
  channelFiles?: string | null;
  channelConfig?: string | null;
  notesJson?: string | null;
  usageEvents?: string | null;
  channelPeaksJson?: string | null;
  channelVolumeData?: string | null;
  overtalkRegions?: string | null;
  timingEventsJson?: string | null;
  initialWordCount?: number | null;
  finalWordCount?: number | null;
  [field: string]: unknown;
}

export const HEAVY_BLOB_FIELDS = [
  "channelPeaksJson",
  "channelVolumeData",
  "overtalkRegions",
  "usageEvents",
  "timingEventsJson",
] as const;

export type TranscriptHeavyBlobs = { [K in (typeof HEAVY_BLOB_FIELDS)[number]]?: string | null };

export interface WaveformPeaksDto {
  bins: number;
  duration: number;
  min: number[];
  max: number[];
}

/**
 * The user's settings row. `update_user_settings` resets every key it is not sent to its default,
 * so a write sends the whole record back after changing its own keys.
 */
export interface UserSettings {
  email: string | null;
  replicateToken: string | null;
  hfToken: string | null;
  defaultPromptId: string | null;
  debugConsole: boolean;
  exportTemplate: string | null;
  exportTemplateWord: string | null;
  exportBlankLineBetweenParagraphs: boolean;
  splitTrmChannels: boolean;
  enableChunking: boolean;
  prioritizeFirst20m: boolean;
  segmentSeconds: number | null;
  defaultRecipeId: string | null;
  enableSummariesGlossary: boolean;
  guessSpeakerNames: boolean;
  regexRecipesJson: string | null;
  enableAustralianSpelling: boolean;
  enableAustralianCourtFormatting: boolean;
  activeCourtFormatPresetId: string | null;
  courtFormatCustomRulesText: string | null;
  courtFormatPresetsJson: string | null;
}

export interface AudioProcessingRequest {
  files: string[];
  metadata: { knownSpeakers: string[] };
  copySourceAudioToLibrary?: boolean;
  skipTrmBackgroundSplit?: boolean;
  displayFilename?: string | null;
  scheduledStartAt?: string | null;
  sourceSegmentManifestJson?: string | null;
}

export interface AudioChunkRow {
  channelIndex: number;
  chunkIndex: number;
  filePath: string;
  globalStartSec: number;
  globalEndSec: number;
  durationSec: number;
  /** The recording the chunk was cut from (rows written before it was kept have none). */
  sourceFile?: string | null;
}

export interface JobSnapshot {
  id: string;
  transcriptId?: string | null;
  kind: string;
  status: "pending" | "running" | "done" | "failed" | "cancelled";
  pct: number;
  /** The job's stage, logs, and once done its `result` (or its `error`). */
  payload?: { result?: unknown; error?: string; [field: string]: unknown } | null;
  queuedAt: number | null;
  startedAt: number | null;
  endedAt: number | null;
}
