// The user's court-format presets, kept as JSON in the user settings beside the three built-ins.
// Every write reads the whole settings record and sends it back with only the preset list changed.
import { BUILT_IN_COURT_FORMAT_PRESETS, type CourtFormatPreset, DEFAULT_COURT_FORMAT_PRESET_ID, isBuiltInCourtFormatPresetId } from "../../pipeline/ts";
import { getUserSettings } from "../client/desktop";
import { saveUserSettingsFields, storedJsonArray } from "./userSettingsRecord";

/** @public */
export { isBuiltInCourtFormatPresetId, resolveBuiltInCourtFormatPresetRules, resolvePresetRulesFromSettings } from "../../pipeline/ts";

const isText = (value: unknown): value is string => typeof value === "string";

/** The stored user presets: entries with text id, name and rules and no built-in id; bad JSON gives none. */
function parseUserPresets(json: string | null | undefined): CourtFormatPreset[] {
  return storedJsonArray<CourtFormatPreset>(json).filter(
    (entry) => typeof entry === "object" && entry !== null && isText(entry.id) && isText(entry.name) && isText(entry.rulesText) && !isBuiltInCourtFormatPresetId(entry.id),
  );
}

const readUserPresets = async () => parseUserPresets((await getUserSettings()).courtFormatPresetsJson);

export async function listCourtFormatPresets(): Promise<{ presets: CourtFormatPreset[]; userPresets: CourtFormatPreset[] }> {
  const userPresets = await readUserPresets();
  const taken = new Set(userPresets.map((preset) => preset.id));
  return { presets: [...userPresets, ...BUILT_IN_COURT_FORMAT_PRESETS.filter((preset) => !taken.has(preset.id))], userPresets };
}

/** @public */
export async function getActiveCourtFormatPreset(): Promise<CourtFormatPreset> {
  const settings = await getUserSettings();
  const id = settings.activeCourtFormatPresetId || DEFAULT_COURT_FORMAT_PRESET_ID;
  const all = [...parseUserPresets(settings.courtFormatPresetsJson), ...BUILT_IN_COURT_FORMAT_PRESETS];
  return all.find((preset) => preset.id === id) ?? BUILT_IN_COURT_FORMAT_PRESETS[0];
}

/** @public */
export async function saveUserCourtFormatPresets(presets: CourtFormatPreset[]): Promise<void> {
  const kept = presets
    .filter((preset) => preset.id && preset.name && !isBuiltInCourtFormatPresetId(preset.id))
    .map(({ id, name, rulesText, createdAt, updatedAt }) => ({ id, name, rulesText, createdAt, updatedAt }));
  await saveUserSettingsFields({ courtFormatPresetsJson: kept.length > 0 ? JSON.stringify(kept) : null });
}

/** @public */
export async function upsertUserCourtFormatPreset(preset: CourtFormatPreset): Promise<CourtFormatPreset[]> {
  const presets = await readUserPresets();
  const index = presets.findIndex((existing) => existing.id === preset.id);
  const next = index >= 0 ? presets.map((existing, i) => (i === index ? preset : existing)) : [...presets, preset];
  await saveUserCourtFormatPresets(next);
  return next;
}

export async function deleteUserCourtFormatPreset(id: string): Promise<CourtFormatPreset[]> {
  const presets = await readUserPresets();
  if (isBuiltInCourtFormatPresetId(id)) return presets;
  const rest = presets.filter((preset) => preset.id !== id);
  await saveUserCourtFormatPresets(rest);
  return rest;
}

export async function importCourtFormatPresetFromText(name: string, rulesText: string): Promise<CourtFormatPreset> {
  const now = new Date().toISOString();
  const preset = { id: `user/${crypto.randomUUID()}`, name: name.trim() || "Imported preset", rulesText: rulesText.trim(), createdAt: now, updatedAt: now };
  await upsertUserCourtFormatPreset(preset);
  return preset;
}
