// The editor's tools sidebar and transport rail in headless Chromium against the fake bridge: the
// folded rail's section icons, the listening options and the recording-start prompt.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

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
      const answer = async (text) => {
        const dialogs = [];
        const onDialog = (dialog) => {
          dialogs.push([dialog.type(), dialog.message()]);
          void (dialog.type() === "prompt" ? dialog.accept(text) : dialog.accept());
        };
        page.on("dialog", onDialog);
        await readout.dblclick();
        await page.waitForFunction((n) => n > 0, dialogs.length, { timeout: WAIT_MS }).catch(() => {});
        page.off("dialog", onDialog);
        return dialogs;
      };
      const expected = new Date("2024-01-15T09:30:00").toISOString();
      assert.deepEqual(await answer("2024-01-15 09:30:00"), [["prompt", "Enter recording start time (YYYY-MM-DD HH:MM:SS):"]]);
      await page.waitForFunction(
        (iso) => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.scheduledStartAt === iso),
        expected,
        { timeout: WAIT_MS },
      );
      const before = (await starts()).length;
      const invalid = await answer("next tuesday-ish");
      assert.deepEqual(invalid.at(-1), ["alert", "Invalid date format. Use YYYY-MM-DD HH:MM:SS"]);
      // later writes carry the whole record: the start in them is still the valid one
      await page.waitForTimeout(300);
      assert.deepEqual([...new Set((await starts()).slice(before))].filter((v) => v !== expected), []);
      await answer("   ");
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_review_metadata" && c.args.scheduledStartAt === ""), null, {
        timeout: WAIT_MS,
      });
    }));
});
