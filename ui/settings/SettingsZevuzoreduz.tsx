// The transcript settings page: default recipe, court formatting and its presets, ingestion,
// export templates and the experimental switches. The form is saved with "Save settings"; preset
// uploads and deletions are stored at once.
import { type ChangeEvent, type ReactNode, useEffect, useRef, useState } from "react";
import { BUILT_IN_COURT_FORMAT_PRESETS, type CourtFormatPreset, DEFAULT_COURT_FORMAT_PRESET_ID } from "../../pipeline/ts";
import { getUserSettings, listSavedRecipes } from "../client";
import { BUILT_IN_RECIPE_CHOICES } from "../zevuzoreduz/importRequests";
import { deleteUserCourtFormatPreset, importCourtFormatPresetFromText, isBuiltInCourtFormatPresetId, listCourtFormatPresets } from "./courtFormatStorage";
import { runAlerted } from "./alertedAction";
import { buttonClass, CheckField, Field, inputClass, primaryButtonClass, SettingsSection, SettingsShell } from "./SettingsShell";
import {
  defaultRecipeOptions,
  proposedPresetName,
  type RecipeOption,
  segmentSecondsFrom,
  settingsFieldsFromTranscriptForm,
  TRANSCRIPT_FORM_DEFAULTS,
  type TranscriptSettingsForm,
  transcriptFormFromSettings,
} from "./transcriptSettingsForm";
import { saveUserSettingsFields } from "./userSettingsRecord";
import { askConfirm, askText } from "../common/askDialog";

const RULES_FILE_TYPES = ".txt,.md,text/plain,text/markdown";

function Code({ children }: { children: ReactNode }) {
  return <code className="rounded bg-muted px-1 text-xs">{children}</code>;
}

export default function SettingsZevuzoreduz() {
  const [form, setForm] = useState<TranscriptSettingsForm>(TRANSCRIPT_FORM_DEFAULTS);
  const [recipes, setRecipes] = useState<RecipeOption[]>(() => defaultRecipeOptions(BUILT_IN_RECIPE_CHOICES, []));
  const [presets, setPresets] = useState<CourtFormatPreset[]>(() => [...BUILT_IN_COURT_FORMAT_PRESETS]);
  const [saving, setSaving] = useState(false);
  // the segment length as typed: clamped when the field is left or the form saved, not per key
  const [segmentText, setSegmentText] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const update = (patch: Partial<TranscriptSettingsForm>) => setForm((current) => ({ ...current, ...patch }));

  const reloadPresets = async () => setPresets((await listCourtFormatPresets()).presets);

  useEffect(() => {
    let live = true;
    Promise.all([getUserSettings(), listSavedRecipes(), listCourtFormatPresets()]).then(
      ([stored, saved, listed]) => {
        if (!live) return;
        setForm(transcriptFormFromSettings(stored));
        setRecipes(defaultRecipeOptions(BUILT_IN_RECIPE_CHOICES, saved));
        setPresets(listed.presets);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  async function uploadRulesFile(event: ChangeEvent<HTMLInputElement>) {
    const input = event.target;
    const file = input.files?.[0];
    // reset at once, so the same file can be chosen again
    input.value = "";
    if (!file) return;
    await runAlerted(
      "Uploading the court format preset",
      async () => {
        const rulesText = await file.text();
        const name = await askText({ message: "Name for this court format preset:", defaultValue: proposedPresetName(file.name), confirmLabel: "Upload" });
        if (name === null || name.trim() === "") return;
        const created = await importCourtFormatPresetFromText(name, rulesText);
        await reloadPresets();
        update({ activeCourtFormatPresetId: created.id });
      },
      { failed: "Could not upload the court format preset" },
    );
  }

  async function deleteSelectedPreset(preset: CourtFormatPreset) {
    if (isBuiltInCourtFormatPresetId(preset.id)) return;
    if (!(await askConfirm({ message: "Delete this uploaded court format preset?", confirmLabel: "Delete", destructive: true }))) return;
    await runAlerted(
      "Deleting the court format preset",
      async () => {
        await deleteUserCourtFormatPreset(preset.id);
        await reloadPresets();
        setForm((current) => (current.activeCourtFormatPresetId === preset.id ? { ...current, activeCourtFormatPresetId: DEFAULT_COURT_FORMAT_PRESET_ID } : current));
      },
      { failed: "Could not delete the court format preset" },
    );
  }

  /** The form with the typed segment length clamped in; the field shows the clamped value. */
  function settledForm(): TranscriptSettingsForm {
    if (segmentText === null) return form;
    const settled = { ...form, segmentSeconds: segmentSecondsFrom(segmentText) };
    setForm(settled);
    setSegmentText(null);
    return settled;
  }

  async function save() {
    setSaving(true);
    const fields = settingsFieldsFromTranscriptForm(settledForm());
    await runAlerted("Saving the transcript settings", () => saveUserSettingsFields(fields), {
      done: "Transcript settings saved",
      failed: "Save failed",
    });
    setSaving(false);
  }

  const selectedPreset = presets.find((preset) => preset.id === form.activeCourtFormatPresetId);
  const deletable = selectedPreset && !isBuiltInCourtFormatPresetId(selectedPreset.id) ? selectedPreset : undefined;

  return (
    <SettingsShell title="Transcript Settings" subtitle="Default processing recipe, ingestion, export formats, court formatting, and experimental features">
      <SettingsSection title="Default processing recipe" note="Used when uploading new audio from the transcripts list or drag-and-drop.">
        <select className={inputClass} aria-label="Default processing recipe" value={form.defaultRecipeId} onChange={(e) => update({ defaultRecipeId: e.target.value })}>
          {recipes.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </SettingsSection>

      <SettingsSection
        title="Court formatting"
        note="Australian spelling and court formatting run automatically after transcription when enabled. Court formatting uses your Replicate token (Settings → User → API Tokens)."
      >
        <CheckField
          label="Australian spelling"
          description="Normalise US spellings and court honorifics (Honour, centre, defence, etc.)"
          checked={form.enableAustralianSpelling}
          onChange={(enableAustralianSpelling) => update({ enableAustralianSpelling })}
        />
        <CheckField
          label="Australian court formatting"
          description="LLM pass for procedural headings, honorifics, and court conventions (separate from Q&A)"
          checked={form.enableAustralianCourtFormatting}
          onChange={(enableAustralianCourtFormatting) => update({ enableAustralianCourtFormatting })}
        />
        <Field label="Court format preset">
          <select className={inputClass} value={form.activeCourtFormatPresetId} onChange={(e) => update({ activeCourtFormatPresetId: e.target.value })}>
            {presets.map((preset) => (
              <option key={preset.id} value={preset.id}>
                {preset.builtIn ? `${preset.name} (built-in)` : preset.name}
              </option>
            ))}
          </select>
        </Field>
        <div className="flex flex-wrap gap-2">
          <button type="button" className={buttonClass} onClick={() => fileInput.current?.click()}>
            Upload rules file (.txt / .md)
          </button>
          <input ref={fileInput} type="file" accept={RULES_FILE_TYPES} className="hidden" data-rules-file onChange={(e) => void uploadRulesFile(e)} />
          {deletable && (
            <button type="button" className={`${buttonClass} text-red-300`} onClick={() => void deleteSelectedPreset(deletable)}>
              {`Delete “${deletable.name}”`}
            </button>
          )}
        </div>
        <Field label="Custom formatting rules (appended to preset)">
          <textarea
            rows={5}
            className={inputClass}
            placeholder="Paste additional court formatting rules here…"
            value={form.courtFormatCustomRulesText}
            onChange={(e) => update({ courtFormatCustomRulesText: e.target.value })}
          />
        </Field>
      </SettingsSection>

      <SettingsSection title="Ingestion">
        <CheckField label="Split TRM channels" description="Process each TRM channel separately when applicable" checked={form.splitTrmChannels} onChange={(splitTrmChannels) => update({ splitTrmChannels })} />
        <CheckField label="Enable chunking" description="Split long files into segments for processing" checked={form.enableChunking} onChange={(enableChunking) => update({ enableChunking })} />
        <CheckField label="Prioritize first 20 minutes" description="Process the opening segment first for faster preview" checked={form.prioritizeFirst20m} onChange={(prioritizeFirst20m) => update({ prioritizeFirst20m })} />
        <Field label="Segment length (seconds)">
          <input
            type="number"
            min={60}
            max={3600}
            className={inputClass}
            value={segmentText ?? form.segmentSeconds}
            onChange={(e) => setSegmentText(e.target.value)}
            onBlur={settledForm}
          />
        </Field>
      </SettingsSection>

      <SettingsSection
        title="Export formats"
        note={
          <>
            Variables: <Code>{"{speakerName}"}</Code>, <Code>{"{text}"}</Code>, <Code>{"{timestamp}"}</Code>
          </>
        }
      >
        <Field label="Plain text / copy template">
          <textarea rows={3} className={inputClass} value={form.exportTemplate} onChange={(e) => update({ exportTemplate: e.target.value })} />
        </Field>
        <Field label="Word document template">
          <textarea rows={3} className={inputClass} value={form.exportTemplateWord} onChange={(e) => update({ exportTemplateWord: e.target.value })} />
        </Field>
        <CheckField
          label="Blank line between speaker blocks"
          description="Applies to export output"
          checked={form.exportBlankLineBetweenParagraphs}
          onChange={(exportBlankLineBetweenParagraphs) => update({ exportBlankLineBetweenParagraphs })}
        />
      </SettingsSection>

      <SettingsSection title="Experimental features" note="Saved for future releases; not yet applied to the processing pipeline.">
        <CheckField
          label="Summaries (glossary document)"
          description="Coming soon — generate glossary-oriented summaries"
          checked={form.enableSummariesGlossary}
          onChange={(enableSummariesGlossary) => update({ enableSummariesGlossary })}
        />
        <CheckField label="Guess speaker names" description="Coming soon — infer speaker labels from context" checked={form.guessSpeakerNames} onChange={(guessSpeakerNames) => update({ guessSpeakerNames })} />
      </SettingsSection>

      <div>
        <button type="button" className={primaryButtonClass} disabled={saving} onClick={() => void save()}>
          Save settings
        </button>
      </div>
    </SettingsShell>
  );
}
