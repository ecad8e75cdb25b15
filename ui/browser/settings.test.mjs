// The settings pages in headless Chromium with a fake shell bridge that keeps one settings record,
// as the core does: a write replaces it whole and the next read answers it.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, answerQuestions, collectNotices, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall } from "./harness.mjs";
import { installFakeBridge } from "../testing/fakeBridge.mjs";

const shared = useSharedBrowser();
const ok = (value) => ({ ok: true, value });

const SETTINGS_KEYS = [
  "email", "replicateToken", "hfToken", "defaultPromptId", "debugConsole", "exportTemplate", "exportTemplateWord",
  "exportBlankLineBetweenParagraphs", "splitTrmChannels", "enableChunking", "prioritizeFirst20m", "segmentSeconds",
  "defaultRecipeId", "enableSummariesGlossary", "guessSpeakerNames", "regexRecipesJson", "enableAustralianSpelling",
  "enableAustralianCourtFormatting", "activeCourtFormatPresetId", "courtFormatCustomRulesText", "courtFormatPresetsJson",
];

const USER_PRESET = { id: "user/11111111-1111-4111-8111-111111111111", name: "Circuit rules", rulesText: "Rule.", createdAt: "2026-02-01T00:00:00.000Z", updatedAt: "2026-02-01T00:00:00.000Z" };

/** Runs inside the page after the fake bridge: settings reads answer the last record written. */
function keepSettingsRecord(initial) {
  const bridge = globalThis.__tavikBridge;
  const answer = bridge.invoke.bind(bridge);
  let stored = initial;
  bridge.invoke = (name, args) => {
    const reply = answer(name, args);
    if (name === "get_user_settings") return reply.then(() => JSON.parse(JSON.stringify(stored)));
    if (name === "update_user_settings") return reply.then((value) => ((stored = JSON.parse(JSON.stringify(args.settings))), value));
    return reply;
  };
}

/**
 * A fresh page on `path` with `stored` as the settings record; dialogs are answered (prompts with
 * `promptAnswer`, confirmations with `confirm`) and recorded, console lines collected.
 */
async function withSettingsPage(path, { stored = {}, replies = {}, promptAnswer = null, confirm = true } = {}, body) {
  const { browser } = shared;
  const page = await browser.context.newPage();
  const errors = [];
  const dialogs = [];
  const consoleLines = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => consoleLines.push(message.text()));
  await answerQuestions(page, (question) => {
    dialogs.push(question.message);
    if (question.kind === "text") return promptAnswer === null ? false : promptAnswer;
    return confirm;
  });
  await collectNotices(page, dialogs);
  try {
    const all = { ...START_REPLIES, get_user_settings: ok(null), update_user_settings: ok(null), list_saved_recipes: ok([]), ...replies };
    await page.addInitScript(installFakeBridge, all);
    await page.addInitScript(keepSettingsRecord, stored);
    await page.goto(`${browser.server.url}${path}`);
    await page.locator("[data-settings-shell]").waitFor({ timeout: WAIT_MS });
    await body({ page, dialogs, consoleLines });
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

const writes = async (page) => (await fakeCalls(page, "update_user_settings")).map((c) => c.args.settings);
/** Waits until the page has shown a dialog with this text. */
async function waitForDialog(dialogs, text) {
  const deadline = Date.now() + WAIT_MS;
  while (!dialogs.includes(text)) {
    if (Date.now() > deadline) throw new Error(`no dialog "${text}"; saw ${JSON.stringify(dialogs)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
const presetSelect = (page) => page.getByLabel("Court format preset");

describe("settings navigation", () => {
  it("lists the three pages and marks the current one", () =>
    withSettingsPage("/settings/user", {}, async ({ page }) => {
      const nav = page.getByRole("navigation", { name: "Settings" });
      assert.deepEqual(await nav.getByRole("link").allTextContents(), ["User", "Zevuzoreduz", "Account"]);
      assert.equal(await nav.locator('[aria-current="page"]').textContent(), "User");
      await nav.getByRole("link", { name: "Zevuzoreduz" }).click();
      await page.getByRole("heading", { level: 1, name: "Transcript Settings" }).waitFor({ timeout: WAIT_MS });
      assert.equal(await nav.locator('[aria-current="page"]').textContent(), "Zevuzoreduz");
    }));
});

describe("transcript settings", { concurrency: true }, () => {
  it("an uploaded preset is selected, kept by the next save, and every write carries all 21 keys", () =>
    withSettingsPage(
      "/settings/zevuzoreduz",
      { stored: { email: "kept@court.test", replicateToken: "r8_keepme", enableChunking: false }, promptAnswer: "  Supreme Court  " },
      async ({ page, dialogs }) => {
        await page.getByRole("button", { name: "Upload rules file (.txt / .md)" }).waitFor({ timeout: WAIT_MS });
        await page.locator("[data-rules-file]").setInputFiles({ name: "Supreme.MD", mimeType: "text/markdown", buffer: Buffer.from("\n  Rule one.\n\n") });
        await page.getByRole("button", { name: "Delete “Supreme Court”" }).waitFor({ timeout: WAIT_MS });
        assert.equal(dialogs[0], "Name for this court format preset:");
        const [upload] = await writes(page);
        const [created] = JSON.parse(upload.courtFormatPresetsJson);
        assert.deepEqual([created.name, created.rulesText], ["Supreme Court", "Rule one."]);
        assert.equal(await presetSelect(page).inputValue(), created.id);
        assert.deepEqual(await presetSelect(page).locator("option").allTextContents(), [
          "Supreme Court",
          "Australian (general) (built-in)",
          "Queensland (built-in)",
          "New South Wales (built-in)",
        ]);
        await page.getByRole("button", { name: "Save settings" }).click();
        await waitForDialog(dialogs, "Transcript settings saved");
        const all = await writes(page);
        assert.equal(all.length, 2);
        for (const record of all) assert.deepEqual(Object.keys(record).sort(), [...SETTINGS_KEYS].sort());
        const saved = all[1];
        // the preset list was read again, so the upload survives; the other page's fields too
        assert.equal(saved.courtFormatPresetsJson, upload.courtFormatPresetsJson);
        assert.equal(saved.activeCourtFormatPresetId, created.id);
        assert.deepEqual([saved.email, saved.replicateToken, saved.enableChunking, saved.courtFormatCustomRulesText], ["kept@court.test", "r8_keepme", false, null]);
      },
    ));

  it("a cancelled name prompt creates nothing", () =>
    withSettingsPage("/settings/zevuzoreduz", { promptAnswer: null }, async ({ page, dialogs }) => {
      await page.locator("[data-rules-file]").setInputFiles({ name: "x.txt", mimeType: "text/plain", buffer: Buffer.from("Rule") });
      await waitForDialog(dialogs, "Name for this court format preset:");
      // a write would go out in the task the prompt returns to, before the page runs this check
      assert.deepEqual(await writes(page), []);
    }));

  it("deleting the active user preset, after its confirmation, selects the general built-in", () =>
    withSettingsPage(
      "/settings/zevuzoreduz",
      { stored: { courtFormatPresetsJson: JSON.stringify([USER_PRESET]), activeCourtFormatPresetId: USER_PRESET.id } },
      async ({ page, dialogs }) => {
        const remove = page.getByRole("button", { name: "Delete “Circuit rules”" });
        await remove.click();
        await page.waitForFunction(() => document.querySelector("select:has(option[value='builtin/qld'])")?.value === "builtin/australian-general", null, { timeout: WAIT_MS });
        assert.deepEqual(dialogs, ["Delete this uploaded court format preset?"]);
        assert.equal((await writes(page))[0].courtFormatPresetsJson, null);
        assert.equal(await remove.count(), 0);
        assert.equal(await presetSelect(page).locator("option").count(), 3);
      },
    ));

  it("a built-in preset offers no delete button", () =>
    withSettingsPage("/settings/zevuzoreduz", { stored: { activeCourtFormatPresetId: "builtin/qld" } }, async ({ page }) => {
      await page.waitForFunction(() => document.querySelector("select:has(option[value='builtin/qld'])")?.value === "builtin/qld", null, { timeout: WAIT_MS });
      assert.equal(await page.getByRole("button", { name: /^Delete/ }).count(), 0);
    }));

  it("segment length: typing is shown as typed, clamped on leaving the field and on save", () =>
    withSettingsPage("/settings/zevuzoreduz", { stored: { segmentSeconds: 900 } }, async ({ page, dialogs }) => {
      const field = page.getByLabel("Segment length (seconds)");
      await page.waitForFunction(() => document.querySelector("input[type=number]")?.value === "900", null, { timeout: WAIT_MS });
      await field.fill("");
      await field.pressSequentially("1");
      assert.equal(await field.inputValue(), "1", "the first digit of 120 stays a 1");
      await field.pressSequentially("20");
      assert.equal(await field.inputValue(), "120");
      await field.fill("30");
      await field.blur();
      assert.equal(await field.inputValue(), "60");
      await field.fill("");
      await field.blur();
      assert.equal(await field.inputValue(), "600");
      // typed and saved without leaving the field: the saved value is clamped too
      await field.fill("45");
      await page.getByRole("button", { name: "Save settings" }).click();
      await waitForDialog(dialogs, "Transcript settings saved");
      assert.equal((await writes(page)).at(-1).segmentSeconds, 60);
      assert.equal(await field.inputValue(), "60");
    }));

  for (const c of [
    { what: "a stored false shows the box off", stored: { enableChunking: false }, checked: false },
    { what: "a missing one shows it on", stored: {}, checked: true },
  ]) {
    it(`enableChunking: ${c.what}`, () =>
      withSettingsPage("/settings/zevuzoreduz", { stored: c.stored }, async ({ page }) => {
        await waitForCall(page, "get_user_settings");
        // the reply reaches the box when the page next renders: wait for the box to show it
        const box = await page.getByLabel("Enable chunking").elementHandle({ timeout: WAIT_MS });
        await page.waitForFunction(([el, want]) => el.checked === want, [box, c.checked], { timeout: WAIT_MS });
        assert.equal(await page.getByLabel("Enable chunking").isChecked(), c.checked);
      }));
  }

  it("offers the built-in recipes, then the saved ones as custom", () =>
    withSettingsPage("/settings/zevuzoreduz", { stored: { defaultRecipeId: "saved:r9" }, replies: { list_saved_recipes: ok([{ id: "r9", name: "Night court" }]) } }, async ({ page }) => {
      const select = page.getByLabel("Default processing recipe");
      await page.waitForFunction(() => document.querySelector("select")?.value === "saved:r9", null, { timeout: WAIT_MS });
      assert.deepEqual(await select.locator("option").allTextContents(), ["Standard transcription", "Default transcription", "Full context transcription", "Night court (custom)"]);
    }));
});

describe("user settings", { concurrency: true }, () => {
  const TOKENS = { replicateToken: "r8_secret_token_123", hfToken: "hf_secret_token_456" };

  it("saves e-mail and tokens over the stored record, and no console line holds a token", () =>
    withSettingsPage(
      "/settings/user",
      { stored: { ...TOKENS, email: "old@court.test", segmentSeconds: 1200, courtFormatPresetsJson: JSON.stringify([USER_PRESET]) }, replies: { update_user_settings: [{ ok: false, error: "disk full" }, ok(null)] } },
      async ({ page, dialogs, consoleLines }) => {
        const email = page.getByLabel("Email");
        await page.waitForFunction(() => document.querySelector("input[type=email]")?.value === "old@court.test", null, { timeout: WAIT_MS });
        assert.equal(await page.getByLabel("Replicate API Token").inputValue(), TOKENS.replicateToken);
        assert.equal(await page.getByLabel("Replicate API Token").getAttribute("type"), "password");
        await email.fill("new@court.test");
        await page.getByLabel("HuggingFace API Token").fill("hf_typed_token_789");
        await page.getByLabel("Enable Debug Console").check();
        const save = page.getByRole("button", { name: "Save Settings" });
        // the first write fails: the form stays as edited and the failure is told
        await save.click();
        await waitForDialog(dialogs, "Save failed\n\ndisk full");
        assert.equal(await email.inputValue(), "new@court.test");
        await save.click();
        await waitForDialog(dialogs, "Settings saved");
        const all = await writes(page);
        for (const record of all) assert.deepEqual(Object.keys(record).sort(), [...SETTINGS_KEYS].sort());
        assert.deepEqual(
          [all[1].email, all[1].replicateToken, all[1].hfToken, all[1].debugConsole, all[1].segmentSeconds, all[1].courtFormatPresetsJson],
          ["new@court.test", TOKENS.replicateToken, "hf_typed_token_789", true, 1200, JSON.stringify([USER_PRESET])],
        );
        assert.ok(consoleLines.some((line) => line.includes("disk full")), "the failure is logged");
        const leaking = consoleLines.filter((line) => [TOKENS.replicateToken, TOKENS.hfToken, "hf_typed_token_789"].some((token) => line.includes(token)));
        assert.deepEqual(leaking, []);
      },
    ));

  it("the speech-recognition model: the stored handle is shown, a malformed one refused, a typed one saved", () =>
    withSettingsPage("/settings/user", { replies: { get_setting: ok("court-asr/whisperx-au"), save_setting: ok(null) } }, async ({ page, dialogs }) => {
      const field = page.getByLabel("Speech-recognition model");
      await page.waitForFunction(() => document.querySelector("input[placeholder='tavik-asr/whisperx-large']")?.value === "court-asr/whisperx-au", null, { timeout: WAIT_MS });
      const save = page.getByRole("button", { name: "Save Settings" });
      const saved = async () => (await fakeCalls(page, "save_setting")).filter((c) => c.args.key === "asr.whisperxModelHandle").map((c) => c.args.value);
      await field.fill("whisperx large");
      await save.click();
      await waitForDialog(dialogs, 'Save failed\n\nThe speech-recognition model "whisperx large" is not written owner/name');
      assert.deepEqual([await writes(page), await saved()], [[], []]);
      await field.fill(" owner/whisperx-2 ");
      await save.click();
      await waitForDialog(dialogs, "Settings saved");
      assert.deepEqual(await saved(), ["owner/whisperx-2"]);
    }));

  for (const c of [
    { what: "without a cloud key", replies: { merrow_get_api_key: ok(null), merrow_get_status: ok({ isPlatformSuperAdmin: true }) }, shown: false },
    { what: "with a key of a non-admin account", replies: { merrow_get_api_key: ok("mk_1"), merrow_get_status: ok({ isPlatformSuperAdmin: false }) }, shown: false },
    { what: "when the status fails", replies: { merrow_get_api_key: ok("mk_1"), merrow_get_status: { ok: false, error: "unauthorized" } }, shown: false },
    { what: "with a key of a platform admin", replies: { merrow_get_api_key: ok("mk_1"), merrow_get_status: ok({ isPlatformSuperAdmin: true }) }, shown: true },
  ]) {
    it(`"Enable Admin Mode" ${c.shown ? "shows" : "never shows"} ${c.what}`, () =>
      withSettingsPage("/settings/user", { replies: c.replies }, async ({ page }) => {
        await waitForCall(page, "merrow_get_api_key");
        if (c.shown) {
          const box = page.getByLabel("Enable Admin Mode");
          await box.check({ timeout: WAIT_MS });
          // the switch is stored at once, without "Save Settings"
          await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((call) => call.name === "save_setting" && call.args.key === "merrow.adminModeEnabled" && call.args.value === "1"), null, { timeout: WAIT_MS });
          assert.deepEqual(await writes(page), []);
        } else {
          // the switch shows from the key's answer, without a timer
          await afterFrames(page);
          assert.equal(await page.getByText("Enable Admin Mode").count(), 0);
        }
      }));
  }

  it("a token without a keyring: the other settings are saved and the page says so in the core's words", () =>
    withSettingsPage(
      "/settings/user",
      { replies: { update_user_settings: ok({ warning: "The other settings were saved, but not the Replicate API token: tokens are kept in the desktop's keyring (secret service), which could not be reached (no bus)" }) } },
      async ({ page, dialogs }) => {
        await page.getByRole("button", { name: "Save Settings" }).click();
        await waitForDialog(
          dialogs,
          "Settings saved\n\nThe other settings were saved, but not the Replicate API token: tokens are kept in the desktop's keyring (secret service), which could not be reached (no bus)",
        );
      },
    ));

  it("clearing the database: a warning is told with the success, a failure with the core's text", async () => {
    const kept = "The local database was cleared, but the stored credentials could not be removed from the desktop's keyring (secret service): no bus";
    for (const c of [
      { reply: ok({ warning: kept }), dialog: `Local database cleared successfully.\n\n${kept}` },
      { reply: { ok: false, error: "Failed to delete /home/u/.local/share/Kestrin/tavik.db: Permission denied" }, dialog: "Failed to clear local database\n\nFailed to delete /home/u/.local/share/Kestrin/tavik.db: Permission denied" },
    ]) {
      await withSettingsPage("/settings/user", { confirm: true, replies: { clear_local_database: c.reply } }, async ({ page, dialogs }) => {
        await page.getByRole("button", { name: "Clear DB" }).click();
        await waitForDialog(dialogs, c.dialog);
      });
    }
  });

  it('"Clear DB" asks first; a refusal clears nothing, a yes clears and tells', async () => {
    for (const confirm of [false, true]) {
      await withSettingsPage("/settings/user", { confirm, replies: { clear_local_database: ok(null) } }, async ({ page, dialogs }) => {
        await page.getByRole("button", { name: "Clear DB" }).click();
        await waitForDialog(dialogs, "This will permanently delete all local database data (including transcripts and settings). This cannot be undone.\n\nContinue?");
        // a refused confirmation returns at once: a clear would go out in the task it returns to,
        // before the page runs the check below
        if (confirm) await waitForDialog(dialogs, "Local database cleared successfully.");
        assert.equal((await fakeCalls(page, "clear_local_database")).length, confirm ? 1 : 0);
      });
    }
  });

  it("shows the version; About opens and closes by its button and by the backdrop", () =>
    withSettingsPage("/settings/user", {}, async ({ page }) => {
      assert.equal(await page.locator("[data-app-version]").textContent(), "Kestrin desktop v2.3.7");
      const about = page.getByRole("dialog", { name: "About" });
      await page.getByRole("button", { name: "About Kestrin" }).click();
      assert.equal(await about.locator("[data-about-version]").textContent(), "Version 2.3.7");
      await about.getByRole("button", { name: "Close" }).first().click();
      assert.equal(await about.count(), 0);
      await page.getByRole("button", { name: "About Kestrin" }).click();
      await page.locator("[data-about-backdrop]").click({ position: { x: 5, y: 5 } });
      assert.equal(await about.count(), 0);
    }));
});
