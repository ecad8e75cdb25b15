// The editor's tools sidebar and transport rail in headless Chromium against the fake bridge: the
// folded rail's section icons, the listening options and the recording-start prompt.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { answerQuestions, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "A" },
  { start: 1, end: 1.4, word: "morning", speaker: "A" },
]);

function editorReplies() {
  return {
    ...START_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", rawJson: words, fileUrl: "/rec/hearing.mp3" } },
    get_transcript_heavy_blobs: ok({}),
    get_audio_chunks: ok([]),
    get_waveform_peaks: ok({ bins: 10, duration: 30, min: Array(10).fill(-0.5), max: Array(10).fill(0.5) }),
    ensure_tavik_document: ok(null),
    schedule_tavik_document_sync: ok(),
    update_transcript_review_metadata: ok(),
    update_transcript_duration: ok(),
    update_transcript_activity_analysis: ok(),
    scan_speech_activity: ok({ speech_segments: [], silence_periods: [], activity_intervals: [], first_speech_start: 0.5, method: "earshot" }),
  };
}

const sidebar = (page) => page.locator("[data-proofreader-tools-sidebar]");
const section = (page, id) => page.locator(`[data-proofreader-tools-section="${id}"]`);
const sidebarWidth = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue("--proofreader-sidebar-width"));

// one page at a time: the pages of one browser share the stored layout and preferences
describe("tools sidebar", () => {
  it('in the folded rail, clicking the "History" icon unfolds the sidebar with "History" open; the width follows', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await sidebar(page).waitFor({ timeout: WAIT_MS });
      // the default layout opens only "Status"
      assert.equal(await section(page, "status").getAttribute("data-open"), "true");
      assert.equal(await section(page, "history").getAttribute("data-open"), "false");
      await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--proofreader-sidebar-width") !== "", null, { timeout: WAIT_MS });
      const open = await sidebarWidth(page);
      await page.getByRole("button", { name: "Collapse tools panel" }).click();
      await page.locator('[data-proofreader-tools-sidebar][data-collapsed="true"]').waitFor({ timeout: WAIT_MS });
      await page.waitForFunction((w) => document.documentElement.style.getPropertyValue("--proofreader-sidebar-width") !== w, open, { timeout: WAIT_MS });
      const folded = parseFloat(await sidebarWidth(page));
      assert.ok(folded > 30 && folded < parseFloat(open), `${folded} vs ${open}`);
      // the dock ends where the sidebar starts
      const dockRight = await page.locator("[data-proofreader-bottom-dock]").evaluate((el) => innerWidth - el.getBoundingClientRect().right);
      assert.ok(Math.abs(dockRight - folded) <= 1, `${dockRight} vs ${folded}`);

      await page.locator('[data-tools-rail-section="history"]').click();
      await page.locator('[data-proofreader-tools-sidebar][data-collapsed="false"]').waitFor({ timeout: WAIT_MS });
      assert.equal(await section(page, "history").getAttribute("data-open"), "true");
      // "History" is the later open section in list order, so it fills the stack
      assert.equal(await section(page, "history").getAttribute("data-fill"), "true");
      assert.equal(await section(page, "status").getAttribute("data-fill"), "false");
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("tavik-proofreader-tools-stack")));
      assert.deepEqual(stored.open, ["status", "history"]);
    }));

  it('with the listen trail off, "Auto-mark words as listened" is shown but disabled', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await sidebar(page).waitFor({ timeout: WAIT_MS });
      if ((await section(page, "options").getAttribute("data-open")) === "false") await section(page, "options").locator("[data-tools-section-header]").click();
      const trail = page.getByRole("checkbox", { name: /Listened-through highlight/ });
      const autoMark = page.getByRole("checkbox", { name: /Auto-mark words as listened/ });
      if (!(await trail.isChecked())) await trail.check();
      assert.equal(await autoMark.isDisabled(), false);
      await trail.uncheck();
      assert.equal(await autoMark.isVisible(), true);
      assert.equal(await autoMark.isDisabled(), true);
      assert.equal(await page.locator("[data-editor-page]").getAttribute("data-listen-trail"), "off");
    }));

  it("the time readout's prompt stores a valid start as ISO text, rejects an invalid one and clears on a blank answer", () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      const readout = page.locator("[data-playback-time-readout]");
      await readout.waitFor({ timeout: WAIT_MS });
      const starts = async () => (await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args.scheduledStartAt).filter((v) => v !== undefined);
      // answers the question with `text`; settles once it was shown and answered
      let asking;
      await answerQuestions(page, (question) => {
        asking.questions.push([question.kind, question.message]);
        asking.shown();
        return asking.text;
      });
      const answer = async (text) => {
        const shown = new Promise((resolve) => (asking = { text, questions: [], shown: resolve }));
        await readout.dblclick();
        await shown;
        await page.locator("[data-ask-dialog]").waitFor({ state: "detached", timeout: WAIT_MS });
        return asking.questions;
      };
      const expected = new Date("2024-01-15T09:30:00").toISOString();
      assert.deepEqual(await answer("2024-01-15 09:30:00"), [["text", "Enter recording start time (YYYY-MM-DD HH:MM:SS):"]]);
      await page.waitForFunction(
        (iso) => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.scheduledStartAt === iso),
        expected,
        { timeout: WAIT_MS },
      );
      const before = (await starts()).length;
      // an invalid answer says so in the page, not in a second dialog
      assert.deepEqual(await answer("next tuesday-ish"), [["text", "Enter recording start time (YYYY-MM-DD HH:MM:SS):"]]);
      await page.locator("[data-page-notice] p", { hasText: "Invalid date format. Use YYYY-MM-DD HH:MM:SS" }).waitFor({ timeout: WAIT_MS });
      await answer("   ");
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.scheduledStartAt === ""), null, {
        timeout: WAIT_MS,
      });
      // the writes between carry the whole record: the start in them is still the valid one, up to the cleared one
      const between = (await starts()).slice(before);
      assert.deepEqual([...new Set(between.slice(0, between.indexOf("")))].filter((v) => v !== expected), []);
    }));
});

describe("command palette and transport menus", () => {
  const palette = (page) => page.locator("[data-command-palette]");
  const rowIds = (page) => page.locator("[data-command-palette-list] [data-command-id]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-command-id")));
  const openPalette = async (page) => {
    await page.locator("[data-proofreader-bottom-dock]").waitFor({ timeout: WAIT_MS });
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+k");
    await palette(page).waitFor({ timeout: WAIT_MS });
  };

  it('Ctrl+K opens the palette; "checkpoint" filters to three commands and adding one stores it and closes', () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await openPalette(page);
      assert.equal((await rowIds(page)).length, 25);
      await page.keyboard.type("checkpoint");
      assert.deepEqual(await rowIds(page), ["checkpoint-next", "checkpoint-prev", "checkpoint-add"]);
      // no checkpoints yet: the jumps are disabled
      assert.equal(await page.locator('[data-command-id="checkpoint-next"]').isDisabled(), true);
      await page.locator('[data-command-id="checkpoint-add"]').click();
      await palette(page).waitFor({ state: "detached", timeout: WAIT_MS });
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && /"id":"cp_\d+_[0-9a-z]{5}","time":0/.test(c.args.checkpointsJson ?? "")),
        null,
        { timeout: WAIT_MS },
      );
      // reopened, the query is empty again and nothing matches a misspelling
      await page.keyboard.press("Control+k");
      await palette(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator("[data-command-palette-input]").inputValue(), "");
      await page.keyboard.type("zzz");
      await page.getByText("No commands match.").waitFor({ timeout: WAIT_MS });
      await page.locator("[data-command-palette-backdrop]").click({ position: { x: 5, y: 5 } });
      await palette(page).waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("a failing command stays open with its message in red; a selection command runs on the drawn selection", () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", { ...editorReplies(), scan_speech_activity: { ok: false, error: "speech scan failed: no decoder" }, extract_audio_segment: { ok: false, error: "no audio in the fake" } }, async ({ page }) => {
      await openPalette(page);
      await page.keyboard.type("re-scan");
      await page.keyboard.press("Enter");
      const error = page.locator("[data-command-palette-error]");
      await error.waitFor({ timeout: WAIT_MS });
      assert.match(await error.innerText(), /speech scan failed: no decoder/);
      assert.match(await error.getAttribute("class"), /text-red-500/);
      assert.equal(await palette(page).isVisible(), true);
      await page.keyboard.press("Escape");
      await palette(page).waitFor({ state: "detached", timeout: WAIT_MS });

      // a selection drawn on the waveform opens its menu; a press outside closes it
      const box = await page.locator("[data-transport-waveform] canvas").first().boundingBox();
      const at = (sec) => box.x + (box.width * sec) / 30;
      await page.mouse.move(at(10), box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(at(11), box.y + box.height / 2, { steps: 4 });
      await page.mouse.move(at(12), box.y + box.height / 2, { steps: 4 });
      await page.mouse.up();
      const menu = page.locator("[data-app-proofreader-selection-menu-portal] [data-selection-menu]");
      await menu.waitFor({ timeout: WAIT_MS });
      const text = await menu.innerText();
      assert.match(text, /^00:00:\d\d\.\d{3} - 00:00:\d\d\.\d{3}/);
      assert.match(text, /Play from start/);
      assert.match(text, /Zoom to this/);
      assert.match(text, /Re-transcribe selected/);
      assert.doesNotMatch(text, /Volume/);
      const menuBox = await menu.boundingBox();
      assert.ok(menuBox.y + menuBox.height <= (await page.evaluate(() => innerHeight)) - 7, "the menu stays inside the window");
      await page.mouse.click(5, 5);
      await menu.waitFor({ state: "detached", timeout: WAIT_MS });
      // a right click over the waveform reopens it while the selection stands; Escape closes it
      await page.mouse.click(at(20), box.y + box.height / 2, { button: "right" });
      await menu.waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached", timeout: WAIT_MS });

      // Escape also cleared the playback selection: draw it again
      await page.mouse.move(at(10), box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(at(12), box.y + box.height / 2, { steps: 4 });
      await page.mouse.up();
      await menu.waitFor({ timeout: WAIT_MS });
      // "Re-transcribe selected" cuts the selected span out of the recording for recognition
      await menu.getByRole("button", { name: "Re-transcribe selected" }).click();
      await menu.waitFor({ state: "detached", timeout: WAIT_MS });
      await waitForCall(page, "extract_audio_segment");
      const [cut] = await fakeCalls(page, "extract_audio_segment");
      assert.equal(cut.args.filePath, "/rec/hearing.mp3");
      assert.ok(cut.args.endSec - cut.args.startSec > 0.05, JSON.stringify(cut.args));
      await openPalette(page);
      await page.keyboard.type("copy selection as q");
      assert.deepEqual(await rowIds(page), ["copy-selection-qa"]);
      await page.keyboard.press("Enter");
      // the page's selection action ran (selection.test.mjs checks what it does) and the palette closed
      await palette(page).waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("Ctrl+F opens the find bar, and inside its field selects the field's text; the readout's card; the laser pointer", () =>
    withPageOn(shared.browser, "/zevuzoreduz/t1", editorReplies(), async ({ page }) => {
      await page.locator("[data-proofreader-bottom-dock]").waitFor({ timeout: WAIT_MS });
      await page.locator("body").click({ position: { x: 5, y: 5 } });
      await page.keyboard.press("Control+f");
      const field = page.locator('[data-transcript-find-input="1"]');
      await field.waitFor({ timeout: WAIT_MS });
      await field.fill("morning");
      await field.press("ArrowRight");
      await field.press("Control+f");
      assert.equal(await field.evaluate((el) => [el.selectionStart, el.selectionEnd].join("-")), "0-7");

      await page.locator("[data-playback-time-readout]").hover();
      const card = page.locator("[data-playback-time-card]");
      await card.waitFor({ timeout: WAIT_MS });
      assert.match(await card.innerText(), /Position 00:00:0\d\.\d{3} \/ 00:00:\d\d\.\d{3}/);
      assert.match(await card.innerText(), /Double-click time to set recording start/);
      await page.mouse.move(5, 5);
      await card.waitFor({ state: "detached", timeout: WAIT_MS });

      // the laser pointer: Ctrl+Shift+L on, the dot follows the mouse, Escape off; the palette toggles it too
      await page.locator("body").click({ position: { x: 5, y: 5 } });
      await page.keyboard.press("Control+Shift+L");
      const dot = page.locator("[data-laser-pointer-dot]");
      await dot.waitFor({ timeout: WAIT_MS });
      await page.mouse.move(300, 220);
      await page.waitForFunction(() => {
        const r = document.querySelector("[data-laser-pointer-dot]").getBoundingClientRect();
        return Math.abs(r.x + r.width / 2 - 300) < 2 && Math.abs(r.y + r.height / 2 - 220) < 2;
      }, null, { timeout: WAIT_MS });
      assert.equal(await page.locator("[data-laser-pointer-overlay]").evaluate((el) => getComputedStyle(el).pointerEvents), "none");
      await page.keyboard.press("Escape");
      await dot.waitFor({ state: "detached", timeout: WAIT_MS });
      await page.keyboard.press("Control+k");
      await page.keyboard.type("laser");
      await page.keyboard.press("Enter");
      await dot.waitFor({ timeout: WAIT_MS });
    }));
});
