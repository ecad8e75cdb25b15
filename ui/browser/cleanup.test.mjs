// The editor's text cleanup and known entities panels in headless Chromium against the fake
// bridge: a customised recipe is stored by read-modify-write of the user settings, apply then undo
// go through the edit history, and a speaker's spelling fix lands as one edit.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, fakeCalls, openToolsSection, shownWords, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Your", speaker: "A" },
  { start: 1, end: 1.4, word: "honor,", speaker: "A" },
  { start: 1.5, end: 1.9, word: "Hannah", speaker: "B", channel: 1 },
  { start: 2, end: 2.4, word: "is", speaker: "B", channel: 1 },
  { start: 2.5, end: 2.9, word: "here", speaker: "B", channel: 1 },
]);
// the record as stored, with values unlike the defaults so a write that drops one shows
const storedSettings = {
  ...{ email: "u@example.test", replicateToken: "r8_keep", hfToken: null, defaultPromptId: "p1", debugConsole: true, exportTemplate: null, exportTemplateWord: null },
  ...{ exportBlankLineBetweenParagraphs: false, splitTrmChannels: false, enableChunking: true, prioritizeFirst20m: true, segmentSeconds: 600, defaultRecipeId: null },
  ...{ enableSummariesGlossary: false, guessSpeakerNames: false, regexRecipesJson: null, enableAustralianSpelling: true, enableAustralianCourtFormatting: true },
  ...{ activeCourtFormatPresetId: "default", courtFormatCustomRulesText: null, courtFormatPresetsJson: null },
};

const replies = (row = {}) => ({
  ...START_REPLIES,
  $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", rawJson: words, fileUrl: "/rec/hearing.mp3", ...row } },
  ...EDITOR_OPEN_REPLIES,
  get_user_settings: ok(storedSettings),
  update_user_settings: ok(),
  update_transcript_case_metadata: ok(),
  update_transcript_data: ok(),
});

const openPanel = async (page) => {
  await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
  await openToolsSection(page, "textTools");
  const panel = page.locator("[data-text-cleanup]");
  await panel.getByLabel("Recipe").waitFor({ timeout: WAIT_MS });
  return panel;
};

describe("text cleanup panel", { concurrency: true }, () => {
  it("saving a customised built-in sends the settings as read with only the recipes changed", () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", replies(), async ({ page }) => {
      const panel = await openPanel(page);
      await panel.getByRole("button", { name: "Customise" }).click();
      await panel.getByLabel("Name").fill("My whitespace");
      await panel.getByRole("button", { name: "Save recipe" }).click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_user_settings"), null, { timeout: WAIT_MS });
      const [call] = await fakeCalls(page, "update_user_settings");
      const sent = call.args.settings ?? call.args;
      const { regexRecipesJson, ...rest } = sent;
      const { regexRecipesJson: _, ...storedRest } = storedSettings;
      assert.deepEqual(rest, storedRest);
      const [recipe] = JSON.parse(regexRecipesJson);
      assert.equal(recipe.id, "builtin/double-spaces");
      assert.equal(recipe.name, "My whitespace");
      assert.equal(recipe.builtIn, false);
      assert.equal(recipe.steps.length, 3);
    }));

  it('"Apply recipe" then "Undo last apply" records two edits and ends with the words as loaded', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", replies(), async ({ page }) => {
      const panel = await openPanel(page);
      const loaded = await shownWords(page);
      await panel.getByLabel("Recipe").selectOption({ label: "Court honorifics · built-in" });
      await panel.locator("[data-cleanup-after]").waitFor({ timeout: WAIT_MS });
      await panel.getByRole("button", { name: "Apply recipe" }).click();
      await page.waitForFunction(() => [...document.querySelectorAll("[data-proofreader-global-word-idx]")].some((b) => b.textContent.trim() === "Honour,"), null, { timeout: WAIT_MS });
      assert.deepEqual(await shownWords(page), ["Your", "Honour,", "Hannah", "is", "here"]);
      await panel.getByRole("button", { name: "Undo last apply" }).click();
      await page.waitForFunction(() => ![...document.querySelectorAll("[data-proofreader-global-word-idx]")].some((b) => b.textContent.trim() === "Honour,"), null, { timeout: WAIT_MS });
      assert.deepEqual(await shownWords(page), loaded);
      await openToolsSection(page, "history");
      const entries = await page.locator("[data-edit-history-entry]").allTextContents();
      assert.equal(entries.filter((t) => t.includes("Applied text cleanup recipe")).length, 2);
    }));

  it("a speaker's spelling fix renames the text and the speaker in one edit and marks the entity correct", () => {
    const caseMetadata = JSON.stringify({ knownEntityReviews: { "speaker:b": { status: "incorrect", correctedLabel: "Bea" } } });
    const spoken = JSON.stringify([
      { start: 0.5, end: 0.9, word: "B", speaker: "B" },
      { start: 1, end: 1.4, word: "here", speaker: "B" },
      { start: 1.5, end: 1.9, word: "Hannah", speaker: "A" },
    ]);
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies({ rawJson: spoken, caseMetadata }), async ({ page }) => {
      await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
      await openToolsSection(page, "knownEntities");
      const card = page.locator('[data-known-entity="speaker:b"]');
      await card.getByRole("button", { name: "Apply in transcript" }).click();
      await page.waitForFunction(() => [...document.querySelectorAll("[data-proofreader-global-word-idx]")].some((b) => b.textContent.trim() === "Bea"), null, { timeout: WAIT_MS });
      assert.deepEqual(await shownWords(page), ["Bea", "here", "Hannah"]);
      await openToolsSection(page, "history");
      const entries = await page.locator("[data-edit-history-entry]").allTextContents();
      assert.equal(entries.filter((t) => t.includes("Applied known entity spelling fix")).length, 1);
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_case_metadata"), null, { timeout: WAIT_MS });
      const [call] = await fakeCalls(page, "update_transcript_case_metadata");
      assert.deepEqual(JSON.parse(call.args.caseMetadata).knownEntityReviews["speaker:b"].correctedLabel, "Bea");
    });
  });

  it("a name inside a longer word is not counted, so nothing offers to fix it; a speaker fix reaches speakers that carry the paragraph-break sign", () => {
    const caseMetadata = JSON.stringify({
      aiMatterIntel: { names: ["Ann"] },
      knownEntityReviews: { "name:ann": { status: "incorrect", correctedLabel: "Anne" }, "speaker:jon": { status: "incorrect", correctedLabel: "John" } },
    });
    const spoken = JSON.stringify([
      { start: 0.5, end: 0.9, word: "Annabel", speaker: "Jon\u200B" },
      { start: 1, end: 1.4, word: "Jon", speaker: "Jon" },
      { start: 1.5, end: 1.9, word: "here", speaker: "Jon" },
    ]);
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies({ rawJson: spoken, caseMetadata }), async ({ page }) => {
      await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
      await openToolsSection(page, "knownEntities");
      const name = page.locator('[data-known-entity="name:ann"]');
      await name.waitFor({ timeout: WAIT_MS });
      assert.match(await name.textContent(), /Not in transcript/);
      assert.equal(await name.getByRole("button", { name: "Apply in transcript" }).count(), 0);
      await page.locator('[data-known-entity="speaker:jon"]').getByRole("button", { name: "Apply in transcript" }).click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_data"), null, { timeout: WAIT_MS });
      const saved = JSON.parse((await fakeCalls(page, "update_transcript_data")).at(-1).args.rawJson);
      assert.deepEqual(saved.map((w) => [w.word, w.speaker]), [["Annabel", "John\u200B"], ["John", "John"], ["here", "John"]]);
    });
  });

  it("a removed speaker leaves the known speakers and, heard in the transcript, stays listed as removed; restoring it marks it pending without putting it back", () => {
    const caseMetadata = JSON.stringify({ knownSpeakers: ["B", "Ms Lee"] });
    return withPageOn(shared.browser, "/zevuzoreduz/t1", replies({ caseMetadata }), async ({ page }) => {
      await openToolsSection(page, "knownEntities");
      const review = page.locator("[data-known-entities]");
      await review.getByRole("button", { name: "Remove B" }).click();
      await review.getByRole("button", { name: "Show 1 removed" }).click();
      await review.getByRole("button", { name: "Restore B" }).click();
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "update_transcript_case_metadata").length >= 2,
        null,
        { timeout: WAIT_MS },
      );
      const writes = (await fakeCalls(page, "update_transcript_case_metadata")).map((c) => JSON.parse(c.args.caseMetadata));
      const last = writes[writes.length - 1];
      assert.deepEqual(last.knownSpeakers, ["Ms Lee"]);
      assert.equal(last.knownEntityReviews["speaker:b"].status, "pending");
    });
  });
});
