// The user settings page: e-mail, service tokens and the speech-recognition model, debug and admin switches, clearing the local
// database and the About box. Neither the tokens nor the settings record is ever logged: the
// debug console's gist shares the last console lines.
import { useEffect, useState } from "react";
import { Link } from "react-router";
import {
  DEFAULT_WHISPERX_MODEL_HANDLE,
  isWhisperxModelHandle,
  WHISPERX_MODEL_HANDLE_SETTING,
} from "../../pipeline/ts/steps/asr/whisperxPrediction";
import { clearLocalDatabase, getSetting, getUserSettings, saveSetting } from "../client";
import { SETTINGS_PATH } from "../common/routePaths";
import { PRODUCT_VERSION } from "../config/product";
import { reloadAdminMode, setAdminModeEnabled } from "../online/adminMode";
import { useAdminModeState } from "../online/useMerrowSync";
import { AboutDialog } from "./AboutDialog";
import { runAlerted } from "./alertedAction";
import { buttonClass, CheckField, Field, inputClass, primaryButtonClass, SettingsSection, SettingsShell } from "./SettingsShell";
import { saveUserSettingsFields } from "./userSettingsRecord";
import { askConfirm } from "../common/askDialog";

interface UserForm {
  email: string;
  replicateToken: string;
  hfToken: string;
  debug: boolean;
  /** The speech-recognition model's owner/name handle; blank for the default. */
  asrModel: string;
}

const CLEAR_DB_CONFIRMATION =
  "This will permanently delete all local database data (including transcripts and settings). This cannot be undone.\n\nContinue?";

export default function SettingsUser() {
  const [form, setForm] = useState<UserForm>({ email: "", replicateToken: "", hfToken: "", debug: false, asrModel: "" });
  const [saving, setSaving] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const adminMode = useAdminModeState();
  const update = (patch: Partial<UserForm>) => setForm((current) => ({ ...current, ...patch }));

  useEffect(() => {
    let live = true;
    getUserSettings().then(
      (stored) => {
        if (!live) return;
        update({ email: stored.email ?? "", replicateToken: stored.replicateToken ?? "", hfToken: stored.hfToken ?? "", debug: stored.debugConsole === true });
      },
      () => {},
    );
    getSetting(WHISPERX_MODEL_HANDLE_SETTING).then(
      (asrModel) => live && update({ asrModel: asrModel ?? "" }),
      () => {},
    );
    void reloadAdminMode();
    return () => {
      live = false;
    };
  }, []);

  async function save() {
    setSaving(true);
    const fields = { email: form.email, replicateToken: form.replicateToken, hfToken: form.hfToken, debugConsole: form.debug };
    const asrModel = form.asrModel.trim();
    await runAlerted(
      "Saving the user settings",
      async () => {
        if (asrModel !== "" && !isWhisperxModelHandle(asrModel)) throw new Error(`The speech-recognition model "${asrModel}" is not written owner/name`);
        const saved = await saveUserSettingsFields(fields);
        await saveSetting(WHISPERX_MODEL_HANDLE_SETTING, asrModel);
        return saved;
      },
      { done: "Settings saved", failed: "Save failed" },
    );
    setSaving(false);
  }

  async function clearDatabase() {
    if (!(await askConfirm({ message: CLEAR_DB_CONFIRMATION, confirmLabel: "Clear database", destructive: true }))) return;
    setClearing(true);
    await runAlerted("Clearing the local database", clearLocalDatabase, {
      done: "Local database cleared successfully.",
      failed: "Failed to clear local database",
    });
    setClearing(false);
  }

  return (
    <SettingsShell title="User Settings" subtitle="Manage your personal preferences and API credentials">
      <SettingsSection title="Account">
        <Field label="Email">
          <input type="email" className={inputClass} placeholder="name@example.com" value={form.email} onChange={(e) => update({ email: e.target.value })} />
        </Field>
      </SettingsSection>

      <SettingsSection title="API Tokens">
        <Field label="Replicate API Token" help="Used for audio transcription services">
          <input type="password" autoComplete="off" className={inputClass} placeholder="Not set: paste your Replicate token (r8_…)" value={form.replicateToken} onChange={(e) => update({ replicateToken: e.target.value })} />
        </Field>
        <Field label="HuggingFace API Token" help="Used for model access and inference">
          <input type="password" autoComplete="off" className={inputClass} placeholder="Not set: paste your HuggingFace token (hf_…)" value={form.hfToken} onChange={(e) => update({ hfToken: e.target.value })} />
        </Field>
        <Field label="Speech-recognition model" help="The WhisperX model on Replicate, as owner/name; blank for the default">
          <input type="text" autoComplete="off" className={inputClass} placeholder={DEFAULT_WHISPERX_MODEL_HANDLE} value={form.asrModel} onChange={(e) => update({ asrModel: e.target.value })} />
        </Field>
      </SettingsSection>

      <SettingsSection title="Preferences">
        <CheckField label="Enable Debug Console" description="Show detailed logging and debugging information" checked={form.debug} onChange={(debug) => update({ debug })} />
        {adminMode.allowed && (
          <CheckField
            label="Enable Admin Mode"
            description="Shows platform-admin-only desktop tools (debug + waveform telemetry). Requires a platform admin account."
            checked={adminMode.enabled}
            onChange={setAdminModeEnabled}
          />
        )}
        <p className="text-sm text-muted-foreground">
          Export templates and default processing recipe are in{" "}
          <Link to={SETTINGS_PATH} className="text-sky-400 hover:underline">
            Settings → Zevuzoreduz
          </Link>
          .
        </p>
      </SettingsSection>

      <div>
        <button type="button" className={primaryButtonClass} disabled={saving} onClick={() => void save()}>
          Save Settings
        </button>
      </div>

      <SettingsSection title="Danger Zone">
        <p className="text-sm text-muted-foreground">Clear all local app data stored in the SQLite database.</p>
        <button type="button" className={`${buttonClass} border-red-700 text-red-300`} disabled={clearing} onClick={() => void clearDatabase()}>
          {clearing ? "Clearing..." : "Clear DB"}
        </button>
      </SettingsSection>

      <footer className="flex items-center justify-between border-t border-border pt-4 text-sm text-muted-foreground">
        <span data-app-version>Kestrin desktop v{PRODUCT_VERSION}</span>
        <button type="button" className={buttonClass} onClick={() => setAboutOpen(true)}>
          About Kestrin
        </button>
      </footer>
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
    </SettingsShell>
  );
}
