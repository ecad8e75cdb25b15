import { describe, expect, it } from "vitest";
import type { UserSettings } from "../client";
import { defaultRecipeOptions, proposedPresetName, segmentSecondsFrom, settingsFieldsFromTranscriptForm, TRANSCRIPT_FORM_DEFAULTS, transcriptFormFromSettings } from "./transcriptSettingsForm";
import { completeUserSettings, USER_SETTINGS_KEYS } from "./userSettingsRecord";

describe("the transcript settings form", () => {
  it("reads the page's defaults where a field is missing, and a stored value where there is one", () => {
    expect(transcriptFormFromSettings({})).toEqual(TRANSCRIPT_FORM_DEFAULTS);
    // null counts as missing too: the core answers null for a column never written
    expect(transcriptFormFromSettings(Object.fromEntries(USER_SETTINGS_KEYS.map((key) => [key, null])))).toEqual(TRANSCRIPT_FORM_DEFAULTS);
    const stored: Partial<UserSettings> = {
      enableChunking: false,
      prioritizeFirst20m: false,
      enableAustralianSpelling: false,
      splitTrmChannels: true,
      exportBlankLineBetweenParagraphs: true,
      segmentSeconds: 900,
      defaultRecipeId: "saved:r1",
      activeCourtFormatPresetId: "",
      exportTemplate: "",
    };
    expect(transcriptFormFromSettings(stored)).toMatchObject({
      enableChunking: false,
      prioritizeFirst20m: false,
      enableAustralianSpelling: false,
      splitTrmChannels: true,
      exportBlankLineBetweenParagraphs: true,
      segmentSeconds: 900,
      defaultRecipeId: "saved:r1",
      // an empty preset id selects nothing: the general built-in instead
      activeCourtFormatPresetId: "builtin/australian-general",
      // an emptied template is the user's choice and stays empty
      exportTemplate: "",
    });
  });

  it.each([
    ["30", 60], // below the floor
    ["", 600], // empty field
    ["  ", 600],
    ["abc", 600], // not a number
    ["900", 900],
    ["90.6", 91], // whole seconds: the core keeps an integer
    [45, 60],
  ])("segment length %j is stored as %i", (typed, seconds) => {
    expect(segmentSecondsFrom(typed)).toBe(seconds);
  });

  it("writes custom rules trimmed, null when blank", () => {
    expect(settingsFieldsFromTranscriptForm({ ...TRANSCRIPT_FORM_DEFAULTS, courtFormatCustomRulesText: "\n  Rule.  \n" }).courtFormatCustomRulesText).toBe("Rule.");
    expect(settingsFieldsFromTranscriptForm({ ...TRANSCRIPT_FORM_DEFAULTS, courtFormatCustomRulesText: " \n " }).courtFormatCustomRulesText).toBeNull();
  });

  it.each([
    ["QLD rules.txt", "QLD rules"],
    ["notes.MD", "notes"], // any case
    ["rules.md.txt", "rules.md"], // only the final extension
    ["  spaced .txt", "spaced"],
    [".txt", "Imported preset"],
    ["rules.markdown", "rules.markdown"],
  ])("a rules file %j proposes the name %j", (file, name) => {
    expect(proposedPresetName(file)).toBe(name);
  });

  it("offers the built-in recipes, then each well-formed saved recipe as custom", () => {
    const builtIns = [{ id: "standard-transcription", label: "Standard transcription" }];
    const saved = [{ id: "r1", name: "Mine" }, { id: 2, name: "bad id" }, null, { id: "r3" }];
    expect(defaultRecipeOptions(builtIns, saved)).toEqual([
      { value: "standard-transcription", label: "Standard transcription" },
      { value: "saved:r1", label: "Mine (custom)" },
    ]);
  });
});

describe("the settings record a page writes", () => {
  it("has exactly the 21 keys: stored values kept, missing ones at the core's defaults, unknown ones dropped", () => {
    const record = completeUserSettings({ email: "a@b.c", enableChunking: false, surplus: 1 } as Partial<UserSettings>);
    expect(Object.keys(record).sort()).toEqual([...USER_SETTINGS_KEYS].sort());
    expect(USER_SETTINGS_KEYS).toHaveLength(21);
    expect(record).toMatchObject({ email: "a@b.c", enableChunking: false, prioritizeFirst20m: true, segmentSeconds: 600, activeCourtFormatPresetId: "builtin/australian-general" });
  });
});
