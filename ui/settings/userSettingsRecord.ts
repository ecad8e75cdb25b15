// The user settings record as the pages write it. The core resets every key it is not sent, so a
// write always reads the stored record again, keeps what other pages stored and sends all 21 keys.
import { DEFAULT_COURT_FORMAT_PRESET_ID } from "../../pipeline/ts";
import { getUserSettings, type PartlyDone, updateUserSettings, type UserSettings } from "../client";

/** The core's own defaults, for keys a stored record lacks. */
const USER_SETTINGS_DEFAULTS: UserSettings = {
  email: null,
  replicateToken: null,
  hfToken: null,
  defaultPromptId: null,
  debugConsole: false,
  exportTemplate: null,
  exportTemplateWord: null,
  exportBlankLineBetweenParagraphs: false,
  splitTrmChannels: false,
  enableChunking: true,
  prioritizeFirst20m: true,
  segmentSeconds: 600,
  defaultRecipeId: null,
  enableSummariesGlossary: false,
  guessSpeakerNames: false,
  regexRecipesJson: null,
  enableAustralianSpelling: true,
  enableAustralianCourtFormatting: true,
  activeCourtFormatPresetId: DEFAULT_COURT_FORMAT_PRESET_ID,
  courtFormatCustomRulesText: null,
  courtFormatPresetsJson: null,
};

export const USER_SETTINGS_KEYS = Object.keys(USER_SETTINGS_DEFAULTS) as (keyof UserSettings)[];

/** Exactly the 21 keys: the stored value where there is one, else the default. */
export function completeUserSettings(stored: Partial<UserSettings> | null | undefined): UserSettings {
  const complete = { ...USER_SETTINGS_DEFAULTS };
  for (const key of USER_SETTINGS_KEYS) {
    if (stored && stored[key] !== undefined) (complete as Record<string, unknown>)[key] = stored[key];
  }
  return complete;
}

/** Reads the stored record, overwrites the given fields and sends the whole record back; the core's answer (a warning when done in part). */
export async function saveUserSettingsFields(fields: Partial<UserSettings>): Promise<PartlyDone | null> {
  const stored = await getUserSettings();
  return updateUserSettings(completeUserSettings({ ...stored, ...fields }));
}

/**
 * The entries of a setting that holds a JSON array as text; none for no text, bad JSON or another
 * shape. The entries are not checked: `T` only names what the caller's filter then makes sure of.
 */
export function storedJsonArray<T>(json: string | null | undefined): T[] {
  if (!json) return [];
  try {
    const parsed: unknown = JSON.parse(json);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}
