// The transcript settings page's form: its fourteen fields, read from the stored record with the
// page's defaults where a field is missing, and written back as settings fields.
import { DEFAULT_COURT_FORMAT_PRESET_ID } from "../../pipeline/ts";
import { savedRecipeSettingsId, type UserSettings } from "../client";

export interface TranscriptSettingsForm {
  defaultRecipeId: string;
  enableAustralianSpelling: boolean;
  enableAustralianCourtFormatting: boolean;
  activeCourtFormatPresetId: string;
  courtFormatCustomRulesText: string;
  splitTrmChannels: boolean;
  enableChunking: boolean;
  prioritizeFirst20m: boolean;
  segmentSeconds: number;
  exportTemplate: string;
  exportTemplateWord: string;
  exportBlankLineBetweenParagraphs: boolean;
  enableSummariesGlossary: boolean;
  guessSpeakerNames: boolean;
}

const DEFAULT_SEGMENT_SECONDS = 600;
const MIN_SEGMENT_SECONDS = 60;
const DEFAULT_EXPORT_TEMPLATE = "{speakerName}: {text}";

export const TRANSCRIPT_FORM_DEFAULTS: TranscriptSettingsForm = {
  defaultRecipeId: "standard-transcription",
  enableAustralianSpelling: true,
  enableAustralianCourtFormatting: true,
  activeCourtFormatPresetId: DEFAULT_COURT_FORMAT_PRESET_ID,
  courtFormatCustomRulesText: "",
  splitTrmChannels: false,
  enableChunking: true,
  prioritizeFirst20m: true,
  segmentSeconds: DEFAULT_SEGMENT_SECONDS,
  exportTemplate: DEFAULT_EXPORT_TEMPLATE,
  exportTemplateWord: DEFAULT_EXPORT_TEMPLATE,
  exportBlankLineBetweenParagraphs: false,
  enableSummariesGlossary: false,
  guessSpeakerNames: false,
};

/**
 * The stored length as the field shows it: max(60, the value), 600 for an empty or non-numeric
 * entry. Whole seconds, because the core keeps an integer and refuses a fraction.
 */
export function segmentSecondsFrom(value: string | number | null | undefined): number {
  const text = typeof value === "number" ? value : String(value ?? "").trim();
  const seconds = text === "" ? Number.NaN : Number(text);
  if (!Number.isFinite(seconds)) return DEFAULT_SEGMENT_SECONDS;
  return Math.max(MIN_SEGMENT_SECONDS, Math.round(seconds));
}

const onUnlessFalse = (value: boolean | null | undefined) => value !== false;
const offUnlessTrue = (value: boolean | null | undefined) => value === true;

export function transcriptFormFromSettings(stored: Partial<UserSettings>): TranscriptSettingsForm {
  const d = TRANSCRIPT_FORM_DEFAULTS;
  return {
    defaultRecipeId: stored.defaultRecipeId || d.defaultRecipeId,
    enableAustralianSpelling: onUnlessFalse(stored.enableAustralianSpelling),
    enableAustralianCourtFormatting: onUnlessFalse(stored.enableAustralianCourtFormatting),
    activeCourtFormatPresetId: stored.activeCourtFormatPresetId || d.activeCourtFormatPresetId,
    courtFormatCustomRulesText: stored.courtFormatCustomRulesText ?? d.courtFormatCustomRulesText,
    splitTrmChannels: offUnlessTrue(stored.splitTrmChannels),
    enableChunking: onUnlessFalse(stored.enableChunking),
    prioritizeFirst20m: onUnlessFalse(stored.prioritizeFirst20m),
    segmentSeconds: stored.segmentSeconds == null ? d.segmentSeconds : segmentSecondsFrom(stored.segmentSeconds),
    exportTemplate: stored.exportTemplate ?? d.exportTemplate,
    exportTemplateWord: stored.exportTemplateWord ?? d.exportTemplateWord,
    exportBlankLineBetweenParagraphs: offUnlessTrue(stored.exportBlankLineBetweenParagraphs),
    enableSummariesGlossary: offUnlessTrue(stored.enableSummariesGlossary),
    guessSpeakerNames: offUnlessTrue(stored.guessSpeakerNames),
  };
}

/** The form as settings fields; custom rules are stored trimmed, null when blank. */
export function settingsFieldsFromTranscriptForm(form: TranscriptSettingsForm): Partial<UserSettings> {
  const rules = form.courtFormatCustomRulesText.trim();
  return { ...form, courtFormatCustomRulesText: rules === "" ? null : rules };
}

/** The name an uploaded rules file proposes: its name without a final ".txt" or ".md". */
export function proposedPresetName(fileName: string): string {
  return fileName.replace(/\.(txt|md)$/i, "").trim() || "Imported preset";
}

export interface RecipeOption {
  value: string;
  label: string;
}

/** The built-in recipes, then every saved recipe with a text id and name as "<name> (custom)". */
export function defaultRecipeOptions(builtIns: readonly { id: string; label: string }[], saved: readonly unknown[]): RecipeOption[] {
  const custom = saved.flatMap((entry) => {
    const { id, name } = (entry ?? {}) as { id?: unknown; name?: unknown };
    return typeof id === "string" && typeof name === "string" ? [{ value: savedRecipeSettingsId(id), label: `${name} (custom)` }] : [];
  });
  return [...builtIns.map((choice) => ({ value: choice.id, label: choice.label })), ...custom];
}
