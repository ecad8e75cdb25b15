// The word editor view in headless Chromium with the fake bridge over a generated 30,000-word
// transcript: the virtual list's mounted rows, a far find-bar jump, the listen trail's stored
// confirmations, "Resume follow", and the keys of edit mode and the speaker picker.
// browser tier: alone (its pages of 30,000 words starve the playback checks of pages beside them)
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, callCount, EDITOR_OPEN_REPLIES, emitCoreEvent, openToolsSection, START_REPLIES, silentWav, useSharedBrowser, WAIT_MS, waitForCall, withPageOn } from "./harness.mjs";

const WORDS = 30_000;
const PER_BLOCK = 12;
const STEP_SEC = 0.4;

/** Words "w<i>" every 0.4 s, 0.3 s long, the speakers taking turns every twelve words. */
function generatedRow(id) {
  const words = Array.from({ length: WORDS }, (_, i) => ({
    word: `w${i}`,
    start: Math.round(i * STEP_SEC * 1000) / 1000,
    end: Math.round((i * STEP_SEC + 0.3) * 1000) / 1000,
    speaker: Math.floor(i / PER_BLOCK) % 2 ? "Witness" : "Counsel",
    punctuation: "",
    isFiller: false,
    isCorrected: false,
  }));
  return { id, filename: "hearing.wav", fileUrl: "/rec/hearing.wav", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: WORDS * STEP_SEC, rawJson: JSON.stringify(words) };
}

const replies = (id) => ({
  ...START_REPLIES,
  ...EDITOR_OPEN_REPLIES,
  $transcripts: { [id]: generatedRow(id) },
  update_transcript_data: { ok: true, value: null },
});

const shared = useSharedBrowser(undefined, { audio: silentWav(40) });

/** Mounted rows, and the rows of those that reach into the window. */
const rowCounts = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll("[data-proofreader-block-index]")];
    const visible = rows.filter((r) => {
      const box = r.getBoundingClientRect();
      return box.bottom > 0 && box.top < innerHeight;
    });
    return { mounted: rows.length, visible: visible.length };
  });

const topReserve = (page) =>
  page.evaluate(() => {
    const css = getComputedStyle(document.documentElement);
    const px = (name, fallback) => (Number.isFinite(parseFloat(css.getPropertyValue(name))) ? parseFloat(css.getPropertyValue(name)) : fallback);
    return Math.min(Math.max(48, Math.round(px("--app-navbar-height", 64) + px("--proofreader-sticky-height", 0) + px("--proofreader-edit-mode-bar-height", 0) + 12)), innerHeight * 0.58);
  });

const mainTime = (page) => page.evaluate(() => document.querySelector("[data-main-audio]").currentTime);
const play = (page) => page.locator("[data-play-pause]").click();

/**
 * The main audio keeps playing for real (its play and pause are the page's), but its clock is the
 * test's: each animation frame moves it `step` seconds on while it plays, however slowly frames
 * come; a seek sets it.
 */
const clockMainAudioByFrames = (page, step = 0.1) =>
  page.evaluate((by) => {
    const audio = document.querySelector("[data-main-audio]");
    let time = audio.currentTime;
    Object.defineProperty(audio, "currentTime", { configurable: true, get: () => time, set: (t) => void (time = t) });
    const frame = () => {
      if (!audio.paused) time += by;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, step);

/** Runs a test body on the editor of `id` once its first row is there. */
const run = (id, body) =>
  withPageOn(shared.browser, `/zevuzoreduz/${id}`, replies(id), async ({ page }) => {
    await page.locator('[data-proofreader-block-index="0"]').waitFor({ timeout: WAIT_MS });
    await body(page);
  });

// one page at a time: five pages of 30,000 words side by side starve the playback checks
describe("word editor view over 30,000 words", () => {
  it("mounts only the rows in the window and eight on either side, at the top and far down", () =>
    run("mounted", async (page) => {
      const top = await rowCounts(page);
      assert.ok(top.visible > 0 && top.mounted <= top.visible + 2 * 8 + 2, JSON.stringify(top));
      assert.equal(await page.locator("[data-proofreader-virtual-rows]").getAttribute("data-proofreader-virtual-rows"), String(WORDS / PER_BLOCK));
      await page.evaluate(() => window.scrollTo({ top: document.documentElement.scrollHeight / 2, behavior: "instant" }));
      await page.waitForFunction(() => Number(document.querySelector("[data-proofreader-block-index]")?.dataset.proofreaderBlockIndex) > 500, null, { timeout: WAIT_MS });
      // a scroll mounts the rows of the new place within the frame that brought it
      await afterFrames(page);
      const middle = await rowCounts(page);
      assert.ok(middle.mounted <= middle.visible + 2 * 8 + 2, JSON.stringify(middle));
    }));

  it("a find-bar jump near the end scrolls the word into the comfort band", () =>
    run("find", async (page) => {
      await page.keyboard.press("Control+f");
      await page.locator("[data-transcript-find-input]").fill("w29950");
      const word = page.locator('[data-proofreader-global-word-idx="29950"]');
      await word.waitFor({ timeout: WAIT_MS });
      const reserve = await topReserve(page);
      // the row is brought into range, then scrolled to: near the end of the list the scroll stops at the
      // page's end, which leaves the word's centre inside the comfort band (20 % to 80 % below the reserve)
      await page.waitForFunction(
        (r) => {
          const el = document.querySelector('[data-proofreader-global-word-idx="29950"]');
          if (!el) return false;
          const box = el.getBoundingClientRect();
          const usable = innerHeight - r - 28;
          const centre = box.top + box.height / 2;
          return centre >= r + 0.2 * usable && centre <= r + 0.8 * usable;
        },
        reserve,
        { timeout: WAIT_MS },
      );
    }));

  it("10 s of play confirms the words ending before t − 1 s as \"auto\"; the fake stores them and they survive a document-synced reload", () =>
    run("trail", async (page) => {
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.readyState >= 1, null, { timeout: WAIT_MS });
      await clockMainAudioByFrames(page);
      await play(page);
      // a hundred frames of play
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime >= 10, null, { timeout: 4 * WAIT_MS });
      await play(page);
      const t = await mainTime(page);
      // playback stopped: the confirmations are saved without a history entry
      await waitForCall(page, "update_transcript_data");
      const stored = JSON.parse(await page.evaluate(() => globalThis.__tavikFakeBridge.rows.trail.rawJson));
      const confirmed = stored.filter((w) => w.confirmed);
      assert.ok(confirmed.length > 15, `${confirmed.length} confirmed`);
      assert.ok(confirmed.every((w) => w.confirmedAs === "auto" && w.end <= t - 1 + 0.01 && typeof w.confirmedAt === "string"));
      // no gaps: every word that ended half a second before the trail's end is confirmed, none after t
      assert.ok(stored.filter((w) => w.end <= t - 1.5).every((w) => w.confirmed));
      assert.ok(stored.filter((w) => w.end > t).every((w) => !w.confirmed));
      await openToolsSection(page, "history");
      assert.match(await page.locator('[data-proofreader-tools-section="history"]').textContent(), /No edits recorded yet\./);
      const reads = await callCount(page, "get_transcript_for_editor");
      await emitCoreEvent(page, "tavik-document-synced", { transcriptId: "trail" });
      await waitForCall(page, "get_transcript_for_editor", reads + 1);
      // the reply lands, the page renders the reloaded row: two frames on
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      // the reloaded row carries them: a word of the playhead's row still shows as heard, the trail marker stays
      assert.equal(await page.locator("[data-proofreader-trail-marker]").count(), 1);
      const near = Math.floor((t - 1.5) / STEP_SEC);
      const heard = await page.evaluate((i) => getComputedStyle(document.querySelector(`[data-proofreader-global-word-idx="${i}"]`)).color, near);
      assert.equal(heard, "rgb(52, 211, 153)");
    }));

  it("frames half a second apart confirm every word heard; a skip ahead confirms none of the words it passes", () =>
    run("slow", async (page) => {
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.readyState >= 1, null, { timeout: WAIT_MS });
      await clockMainAudioByFrames(page, 0.5);
      await play(page);
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime >= 5, null, { timeout: 4 * WAIT_MS });
      // the skip and the time it leaves from, read in one task: the clock moves with every frame
      const from = await page.evaluate(() => {
        const t = document.querySelector("[data-main-audio]").currentTime;
        document.querySelector("[data-skip-forward]").click();
        return t;
      });
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime >= 20, null, { timeout: 4 * WAIT_MS });
      await play(page);
      await waitForCall(page, "update_transcript_data");
      const t = await mainTime(page);
      const stored = JSON.parse(await page.evaluate(() => globalThis.__tavikFakeBridge.rows.slow.rawJson));
      const confirmed = stored.filter((w) => w.confirmed).map((w) => w.end);
      // heard before the skip: every word ending a second before it
      assert.ok(stored.filter((w) => w.end <= from - 1).every((w) => w.confirmed), `skipped at ${from}; confirmed: ${confirmed.join(" ")}`);
      // passed over by the skip: none
      assert.deepEqual(stored.filter((w) => w.confirmed && w.start >= from && w.end < from + 9).map((w) => w.word), []);
      // heard after it: those ending a second before the stop
      const after = stored.filter((w) => w.start > 17 && w.end <= t - 1.5);
      assert.ok(after.length > 0 && after.every((w) => w.confirmed), `stopped at ${t}; confirmed: ${confirmed.join(" ")}`);
    }));

  it("a manual scroll while playing shows \"Resume follow\"; starting playback again hides it", () =>
    run("follow", async (page) => {
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.readyState >= 1, null, { timeout: WAIT_MS });
      await play(page);
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime > 0.5, null, { timeout: WAIT_MS });
      const resume = page.getByRole("button", { name: "Resume follow" });
      await page.mouse.move(600, 400);
      await page.mouse.wheel(0, 3000);
      await resume.waitFor({ timeout: WAIT_MS });
      assert.equal(await resume.getAttribute("title"), "Resume auto-scrolling the transcript with playback");
      await play(page);
      await resume.waitFor({ state: "detached", timeout: WAIT_MS });
      await play(page);
      // playing again, the view scrolls back to the playhead; a paused follow kept from before, or
      // that scroll taken for the user's, would show the button by the time the view stands still
      await page.waitForFunction(() => {
        const audio = document.querySelector("[data-main-audio]");
        const word = document.querySelector('[data-proofreader-active-word="1"]');
        const box = word?.getBoundingClientRect();
        const still = globalThis.__lastScrollY === scrollY ? (globalThis.__stillFrames ?? 0) + 1 : 0;
        globalThis.__lastScrollY = scrollY;
        globalThis.__stillFrames = still;
        return !audio.paused && box && box.top >= 0 && box.bottom <= innerHeight && still >= 3;
      }, null, { timeout: WAIT_MS });
      await afterFrames(page);
      assert.equal(await resume.count(), 0);
      await play(page);
    }));

  it("Escape in the find input keeps edit mode, Escape in the segment leaves it; Cmd/Ctrl+Shift+S opens \"Who is speaking?\" but not from the find input", () =>
    run("keys", async (page) => {
      await page.locator('[data-proofreader-block-index="0"] [data-proofreader-word-idx="1"]').dblclick();
      await page.waitForFunction(() => document.documentElement.hasAttribute("data-proofreader-segment-edit"), null, { timeout: WAIT_MS });
      await page.locator("[data-proofreader-edit-mode-bar]").waitFor({ timeout: WAIT_MS });
      assert.match(await page.locator("[data-proofreader-edit-mode-bar]").textContent(), /Editing · Counsel/);
      const barHeight = await page.evaluate(() => document.documentElement.style.getPropertyValue("--proofreader-edit-mode-bar-height"));
      assert.match(barHeight, /^\d+px$/);
      // the find bar opens beside the segment; an Escape aimed at its input closes the bar and keeps edit mode
      await page.keyboard.press("Control+f");
      const find = page.locator("[data-transcript-find-input]");
      await find.waitFor({ timeout: WAIT_MS });
      await find.evaluate((input) => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
      await find.waitFor({ state: "detached", timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-proofreader-segment-edit")), true);
      // Escape in the segment leaves edit mode and takes the marks off the root
      await page.locator('[data-proofreader-block-index="0"] [contenteditable="true"]').focus();
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.documentElement.hasAttribute("data-proofreader-segment-edit"), null, { timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--proofreader-edit-mode-bar-height")), "");
      assert.equal(await page.locator("[data-proofreader-edit-mode-bar]").count(), 0);
      // typing in the find input: the picker key does nothing
      await page.keyboard.press("Control+f");
      await find.focus();
      await page.keyboard.press("Control+Shift+S");
      // a picker the key opened would be drawn by then
      await afterFrames(page);
      assert.equal(await page.getByRole("dialog", { name: "Who is speaking?" }).count(), 0);
      await find.press("Escape");
      await find.waitFor({ state: "detached", timeout: WAIT_MS });
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press("Control+Shift+S");
      const dialog = page.getByRole("dialog", { name: "Who is speaking?" });
      await dialog.waitFor({ timeout: WAIT_MS });
      assert.match(await dialog.textContent(), /Current segment: Counsel/);
      const assign = dialog.getByRole("button", { name: "Assign speaker" });
      assert.equal(await assign.isEnabled(), true);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached", timeout: WAIT_MS });
    }));
});
