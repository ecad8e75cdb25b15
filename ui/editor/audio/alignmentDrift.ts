// The alignment-drift notice's sentence for a drift record of the opening-anchor check.

export interface AlignmentDriftRecord {
  hasDrift?: boolean;
  openingDeltaSec?: number;
  reason?: string;
}

const DRIFT_ACTION_TEXT = " Re-align now to snap text to the audio, or dismiss to proofread manually.";

export function driftBannerText(drift: AlignmentDriftRecord): string {
  const lead =
    typeof drift.openingDeltaSec === "number" && Number.isFinite(drift.openingDeltaSec)
      ? `Opening anchor may be ${drift.openingDeltaSec.toFixed(1)}s off.`
      : drift.reason || "Word timings may be out of sync with audio.";
  return lead + DRIFT_ACTION_TEXT;
}
