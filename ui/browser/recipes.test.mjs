// The recipes page and the recipe builder in headless Chromium with a fake shell bridge whose
// saved recipes live in the page, so a saved graph can be read back as the core would answer it.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { answerQuestions, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS } from "./harness.mjs";

const shared = useSharedBrowser();

const SETTINGS = {
  email: null,
  replicateToken: null,
  hfToken: null,
  defaultPromptId: null,
  debugConsole: false,
  exportTemplate: null,
  exportTemplateWord: null,
  exportBlankLineBetweenParagraphs: false,
  splitTrmChannels: true,
  enableChunking: true,
  prioritizeFirst20m: true,
  segmentSeconds: null,
  defaultRecipeId: null,
  enableSummariesGlossary: false,
  guessSpeakerNames: false,
  regexRecipesJson: null,
  enableAustralianSpelling: true,
  enableAustralianCourtFormatting: true,
  activeCourtFormatPresetId: null,
  courtFormatCustomRulesText: null,
  courtFormatPresetsJson: null,
};

const CATALOGUE = [
  { id: "standard-transcription", name: "Standard Transcription Pipeline", description: "Full pipeline with channel splitting and activity scanning" },
  { id: "default-transcription", name: "Default Full-Feature Transcription Pipeline", description: "Default full-feature pipeline" },
];

const savedRecipe = (id, name, rows) => ({ id, name, description: null, rowsJson: JSON.stringify(rows), createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00" });

/** The four saved-recipe commands over a store in the page; every call is still recorded. */
function installSavedRecipeStore(initial) {
  const bridge = globalThis.__tavikBridge;
  const { calls } = globalThis.__tavikFakeBridge;
  const store = new Map(initial.map((r) => [r.id, r]));
  let saves = 0;
  const answers = {
    list_saved_recipes: () =>
      [...store.values()].sort((a, b) => b.updatedAt.localeCompare(a.updatedAt)).map(({ id, name, description, updatedAt }) => ({ id, name, description, updatedAt })),
    get_saved_recipe: ({ id }) => store.get(id) ?? null,
    save_saved_recipe: ({ input }) => {
      saves += 1;
      const id = input.id || `new-${saves}`;
      const at = new Date(Date.UTC(2026, 1, 1, 0, saves)).toISOString();
      const recipe = { id, name: input.name, description: input.description ?? null, rowsJson: input.rowsJson, createdAt: store.get(id)?.createdAt ?? at, updatedAt: at };
      store.set(id, recipe);
      return recipe;
    },
    delete_saved_recipe: ({ id }) => {
      store.delete(id);
      return null;
    },
  };
  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = (name, args) => {
    if (!(name in answers)) return invoke(name, args);
    calls.push({ name, args });
    return Promise.resolve(answers[name](args));
  };
}

async function withRecipesPage({ replies = {}, saved = [], settings = {} } = {}, body) {
  const { browser } = shared;
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  try {
    await page.addInitScript(installFakeBridge, {
      ...START_REPLIES,
      list_recipes: { ok: true, value: CATALOGUE },
      get_user_settings: { ok: true, value: { ...SETTINGS, ...settings } },
      update_user_settings: { ok: true, value: null },
      ...replies,
    });
    await page.addInitScript(installSavedRecipeStore, saved);
    await page.goto(`${browser.server.url}/recipes`);
    await page.locator("[data-recipes-page]").waitFor({ timeout: WAIT_MS });
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

const invokeInPage = (page, name, args) => page.evaluate(([n, a]) => globalThis.__tavikBridge.invoke(n, a), [name, args]);
const builder = (page) => page.locator("[data-recipe-builder]");

describe("recipes page", { concurrency: true }, () => {
  it("shows the built-in pipelines, adding the full-context one the catalogue lacks, and their steps", () =>
    withRecipesPage({}, async (page) => {
      const cards = page.locator("[data-builtin-recipe]");
      await cards.first().waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await cards.evaluateAll((all) => all.map((c) => c.getAttribute("data-builtin-recipe"))), [
        "standard-transcription",
        "default-transcription",
        "full-context-transcription",
      ]);
      assert.match(await cards.nth(2).textContent(), /Extended context pipeline for long-form audio/);
      // no setting: the standard pipeline is the default
      assert.match(await cards.nth(0).locator("[data-default-badge]").textContent(), /Default/);
      assert.equal(await page.getByText("No saved recipes yet. Duplicate a template or create a new one.").count(), 1);
      await cards.nth(2).getByRole("button", { name: "View steps" }).click();
      const inspector = page.locator('[data-recipe-inspector="full-context-transcription"]');
      await inspector.waitFor({ timeout: WAIT_MS });
      assert.equal(await inspector.locator("[data-inspector-step]").count(), 10);
      assert.match(await inspector.locator('[data-inspector-step="1"]').textContent(), /Entry step \(no dependencies\)/);
      assert.match(await inspector.locator('[data-inspector-step="3"]').textContent(), /Depends on chunk-manifest-to-channel-split-adapter/);
      assert.match(await inspector.locator('[data-inspector-step="5"]').textContent(), /After channel-split-to-audio-location-full/);
      await inspector.getByRole("button", { name: "Close" }).click();
      await inspector.waitFor({ state: "detached", timeout: WAIT_MS });
      // Escape closes it as well
      await cards.nth(2).getByRole("button", { name: "View steps" }).click();
      await inspector.waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Escape");
      await inspector.waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("duplicating a template opens the builder on the copy", () =>
    withRecipesPage({}, async (page) => {
      await page.locator('[data-recipe-template="trm-combined-mix"]').getByRole("button", { name: "Duplicate to my recipes" }).click();
      await builder(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await builder(page).getByLabel("Recipe name").inputValue(), "TRM → combined mix → WhisperX (copy)");
      assert.equal(await builder(page).locator("[data-step-row]").count(), 5);
      assert.match(await builder(page).locator("[data-graph-status]").textContent(), /DAG valid/);
      assert.match(await page.locator("[data-saved-recipe]").textContent(), /TRM → combined mix → WhisperX \(copy\)/);
      const [save] = await fakeCalls(page, "save_saved_recipe");
      // a new recipe: no id, no description
      assert.deepEqual(Object.keys(save.args.input).sort(), ["name", "rowsJson"]);
      // Escape closes the builder, even from its name field
      await builder(page).getByLabel("Recipe name").focus();
      await page.keyboard.press("Escape");
      await builder(page).waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("wiring an invalid dependency shows the failure and disables Save", () =>
    withRecipesPage({}, async (page) => {
      await page.getByRole("button", { name: "New recipe" }).click();
      await builder(page).waitFor({ timeout: WAIT_MS });
      // Speaker summary (step 3) to wait on the MP3 file instead of the words
      const row = builder(page).locator('[data-step-row="2"]');
      await row.getByRole("button", { name: "Edit dependencies" }).click();
      await row.getByLabel("#1 Audio → MP3").check();
      await row.getByLabel("#2 WhisperX").uncheck();
      const alert = builder(page).locator("[data-graph-alert]");
      await alert.waitFor({ timeout: WAIT_MS });
      assert.match(await alert.textContent(), /Graph is not valid.*Type mismatch: "Speaker Summary" expects WordJsonArray but "Audio to MP3 Converter" outputs AudioLocation/);
      assert.equal(await builder(page).getByRole("button", { name: "Save", exact: true }).isDisabled(), true);
      assert.equal(await builder(page).getByRole("button", { name: "Save as…" }).isDisabled(), true);
      // dismissed, the text moves to the status line
      await builder(page).getByLabel("Dismiss validation message").click();
      assert.match(await builder(page).locator("[data-graph-status]").textContent(), /Invalid graph: Type mismatch/);
      // unchecking the last one makes the row wait on the row before it again
      await row.getByLabel("#1 Audio → MP3").uncheck();
      assert.match(await builder(page).locator("[data-graph-status]").textContent(), /DAG valid/);
      assert.match(await row.textContent(), /Depends on #2/);
    }));

  it("a graph saved as a new recipe is what get_saved_recipe returns; Save overwrites it", () =>
    withRecipesPage({}, async (page) => {
      await page.getByRole("button", { name: "New recipe" }).click();
      await builder(page).waitFor({ timeout: WAIT_MS });
      await builder(page).locator('[data-palette-key="australian-spelling"]').click();
      await builder(page).locator('[data-step-row="4"]').getByRole("button", { name: "Up" }).click();
      await answerQuestions(page, (question) => {
        assert.equal(question.message, "Recipe name:");
        assert.equal(question.defaultValue, "Untitled recipe");
        return "  Hearing pipeline ";
      });
      await builder(page).getByRole("button", { name: "Save as…" }).click();
      await page.locator('[data-saved-recipe="new-1"]').waitFor({ timeout: WAIT_MS });
      const stored = await invokeInPage(page, "get_saved_recipe", { id: "new-1" });
      assert.equal(stored.name, "Hearing pipeline");
      assert.deepEqual(JSON.parse(stored.rowsJson), [
        { paletteKey: "audio-to-mp3", dependsOnIndices: [] },
        { paletteKey: "whisperx-transcription", dependsOnIndices: [0] },
        { paletteKey: "speaker-summary", dependsOnIndices: [1] },
        // moved above the save it depended on: it now waits on the row before it
        { paletteKey: "australian-spelling", dependsOnIndices: [2] },
        // the save keeps its own parent
        { paletteKey: "save-transcript", dependsOnIndices: [2] },
      ]);
      await builder(page).getByLabel("Recipe name").fill("Renamed");
      await builder(page).getByRole("button", { name: "Save", exact: true }).click();
      await page.locator('[data-saved-recipe="new-1"]').getByText("Renamed").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator("[data-saved-recipe]").count(), 1);
      assert.equal((await fakeCalls(page, "save_saved_recipe"))[1].args.input.id, "new-1");
    }));

  it("Set as default re-reads the settings and writes them back whole", () =>
    withRecipesPage({ saved: [savedRecipe("r1", "Mine", [{ paletteKey: "audio-to-mp3", dependsOnIndices: [] }])], settings: { replicateToken: "r8_kept" } }, async (page) => {
      await page.locator('[data-saved-recipe="r1"]').getByRole("button", { name: "Set as default" }).click();
      await page.locator('[data-saved-recipe="r1"] [data-default-badge]').waitFor({ timeout: WAIT_MS });
      assert.equal((await fakeCalls(page, "get_user_settings")).length, 2);
      const [write] = await fakeCalls(page, "update_user_settings");
      assert.deepEqual(write.args.settings, { ...SETTINGS, replicateToken: "r8_kept", defaultRecipeId: "saved:r1" });
      assert.equal(Object.keys(write.args.settings).length, 21);
    }));

  it('deleting the default recipe stores "standard-transcription"', () =>
    withRecipesPage({ saved: [savedRecipe("r1", "Mine", [{ paletteKey: "audio-to-mp3", dependsOnIndices: [] }])], settings: { defaultRecipeId: "saved:r1" } }, async (page) => {
      const card = page.locator('[data-saved-recipe="r1"]');
      await card.locator("[data-default-badge]").waitFor({ timeout: WAIT_MS });
      await answerQuestions(page, (question) => {
        assert.deepEqual([question.message, question.confirmLabel], ["Delete this saved recipe?", "Delete"]);
        return true;
      });
      await card.getByTitle("Delete").click();
      await card.waitFor({ state: "detached", timeout: WAIT_MS });
      const [write] = await fakeCalls(page, "update_user_settings");
      assert.equal(write.args.settings.defaultRecipeId, "standard-transcription");
      assert.equal(Object.keys(write.args.settings).length, 21);
      await page.locator('[data-builtin-recipe="standard-transcription"] [data-default-badge]').waitFor({ timeout: WAIT_MS });
    }));

  it("a failing list_recipes ends the loading with the core's text and shows what loaded", () =>
    withRecipesPage({ replies: { list_recipes: { ok: false, error: "database is locked" } }, saved: [savedRecipe("r1", "Mine", [])] }, async (page) => {
      const line = page.locator("[data-recipes-error]");
      await line.waitFor({ timeout: WAIT_MS });
      assert.equal(await line.textContent(), "database is locked");
      assert.equal(await page.getByText("Loading recipes…").count(), 0);
      await page.locator('[data-saved-recipe="r1"]').waitFor({ timeout: WAIT_MS });
      // the cards fall back to the choices' own descriptions
      assert.match(await page.locator('[data-builtin-recipe="standard-transcription"]').textContent(), /TRM 4-channel split/);
    }));
});
