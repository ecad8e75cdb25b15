// The transcript gestures and the editing tour in headless Chromium with the fake bridge: a press
// with a small wiggle stays a click while a longer move drags a selection, a Ctrl sweep selects
// from its first word to its last and keeps the selection, selected words dragged onto the next
// speaker move there (a short drag does nothing), and the tour starts by itself only while not
// completed, follows the user through its steps and restarts on a replay.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();

const word = (w, start, speaker) => ({ word: w, start, end: start + 0.8, speaker, punctuation: "", isFiller: false, isCorrected: false });
const WORDS = [
  word("alpha", 1, "Counsel"), word("beta", 2, "Counsel"), word("gamma", 3, "Counsel"), word("delta", 4, "Counsel"),
  word("echo", 6, "Witness"), word("foxtrot", 7, "Witness"),
];

function replies(id) {
  const row = { id, filename: "hearing.mp3", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: 10, rawJson: JSON.stringify(WORDS) };
  return {
    ...START_REPLIES,
    update_transcript_data: { ok: true, value: null },
    update_transcript_edit_history: { ok: true, value: null },
    $transcripts: { [id]: row },
  };
}

/** Runs a test body on the editor of `id` once its last word is there; `options` as for `openPage`. */
const withEditor = (id, body, options) =>
  withPageOn(
    shared.browser,
    `/zevuzoreduz/${id}`,
    replies(id),
    async ({ page }) => {
      await page.locator('[data-proofreader-block-index="1"] [data-proofreader-global-word-idx="5"]').waitFor({ timeout: WAIT_MS });
      await body(page);
    },
    options,
  );

const center = async (page, css) => {
  const box = await page.locator(css).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};
const wordCss = (g) => `[data-proofreader-global-word-idx="${g}"]`;
const timeSelected = (page) => page.evaluate(() => [...document.querySelectorAll('[data-proofreader-time-selected="1"]')].map((e) => Number(e.dataset.proofreaderGlobalWordIdx)));
const storedWords = async (page) => {
  const saves = await fakeCalls(page, "update_transcript_data");
  return saves.length ? JSON.parse(saves[saves.length - 1].args.rawJson) : null;
};

describe("transcript gestures", { concurrency: true }, () => {
  it("a press with a 3 px wiggle is a click that seeks; a 5 px move drags a time selection and does not seek", () =>
    withEditor("drag", async (page) => {
      const at = await center(page, wordCss(1));
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + 3, at.y);
      await page.mouse.up();
      // a click: the word is pinned once the click delay has passed
      await page.locator(`${wordCss(1)}[data-proofreader-pinned-word="1"]`).waitFor({ timeout: WAIT_MS });

      const from = await center(page, wordCss(2));
      const to = await center(page, wordCss(3));
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 5, from.y);
      await page.mouse.move(to.x, to.y);
      await page.mouse.up();
      await page.waitForFunction(() => document.querySelectorAll('[data-proofreader-time-selected="1"]').length === 2, null, { timeout: WAIT_MS });
      assert.deepEqual(await timeSelected(page), [2, 3]);
      // the release does not seek: the earlier click's word stays pinned past the click delay
      await page.waitForTimeout(600);
      assert.equal(await page.locator(`${wordCss(1)}[data-proofreader-pinned-word="1"]`).count(), 1);
    }));

  it("Ctrl held over three words selects from the first to the third; letting go of Ctrl keeps the selection", () =>
    withEditor("hover", async (page) => {
      await page.keyboard.down("Control");
      for (const g of [0, 1, 2]) {
        const at = await center(page, wordCss(g));
        await page.mouse.move(at.x, at.y, { steps: 3 });
      }
      assert.equal(await page.evaluate(() => document.querySelector(".proofreader-unified-transcript-body").classList.contains("proofreader-ctrl-hover-select")), true);
      assert.equal(await page.locator(`${wordCss(2)}.proofreader-ctrl-hover-target`).count(), 1);
      await page.keyboard.up("Control");
      assert.equal(await page.evaluate(() => getSelection().toString().trim()), "alpha beta gamma");
      await page.waitForFunction(() => document.querySelectorAll('[data-proofreader-time-selected="1"]').length === 3, null, { timeout: WAIT_MS });
      assert.deepEqual(await timeSelected(page), [0, 1, 2]);
      assert.equal(await page.locator(".proofreader-ctrl-hover-target, .proofreader-ctrl-hover-select").count(), 0);
    }));

  it("two selected words dragged 12 px down go to the next speaker; 10 px does nothing", () =>
    withEditor("move", async (page) => {
      const selectWords = (a, b) =>
        page.evaluate(([x, y]) => {
          const range = document.createRange();
          range.setStart(document.querySelector(`[data-proofreader-global-word-idx="${x}"]`).firstChild, 0);
          const last = document.querySelector(`[data-proofreader-global-word-idx="${y}"]`).firstChild;
          range.setEnd(last, last.textContent.length);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
        }, [a, b]);
      const dragDown = async (g, dy) => {
        const at = await center(page, wordCss(g));
        await page.mouse.move(at.x, at.y);
        await page.mouse.down();
        await page.mouse.move(at.x, at.y + dy / 2);
        await page.mouse.move(at.x, at.y + dy);
        await page.mouse.up();
      };
      await selectWords(2, 3);
      await dragDown(3, 10);
      await page.waitForTimeout(600);
      assert.equal(await storedWords(page), null);

      await selectWords(2, 3);
      const at = await center(page, wordCss(3));
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x, at.y + 12);
      const label = await page.locator("[data-proofreader-speaker-drag-label]").textContent({ timeout: WAIT_MS });
      assert.equal(label, "→ Witness");
      assert.equal(await page.locator('[data-proofreader-block-index="1"].ring-2').count(), 1);
      await page.mouse.up();
      await page.waitForFunction(() => !document.querySelector("[data-proofreader-speaker-drag-label], .ring-amber-400\\/60"), null, { timeout: WAIT_MS });
      await waitForCall(page, "update_transcript_data");
      const stored = await storedWords(page);
      assert.deepEqual(stored.map((w) => w.speaker.replace(/\u200B/g, "")), ["Counsel", "Counsel", "Witness", "Witness", "Witness", "Witness"]);
      assert.equal(await page.evaluate(() => getSelection().isCollapsed), true);
    }));
});

// one page at a time: the pages share the completion flag in their storage
describe("editing tour", () => {
  const card = (page) => page.locator("[data-proofreader-edit-tour-card]");
  const stepOf = (page) => card(page).getAttribute("data-step", { timeout: WAIT_MS });

  it("starts by itself while not completed, follows a click and a typed letter, and Skip tour completes it", () =>
    withEditor("tour", async (page) => {
      await card(page).waitFor({ timeout: WAIT_MS });
      assert.match(await card(page).textContent(), /^Editing basics · 1 \/ 6Select a word/);
      await page.locator("[data-proofreader-edit-tour-spotlight]").waitFor({ timeout: WAIT_MS });
      await page.locator(wordCss(1)).click();
      await page.waitForFunction(() => document.querySelector("[data-proofreader-edit-tour-card]")?.dataset.step === "2", null, { timeout: WAIT_MS });
      await page.keyboard.press("x");
      await page.waitForFunction(() => document.querySelector("[data-proofreader-edit-tour-card]")?.dataset.step === "3", null, { timeout: WAIT_MS });
      assert.equal(await page.locator('[data-proofreader-block-index="0"] .lex-segment-ce').textContent(), "alpha betax gamma delta");
      await card(page).getByRole("button", { name: "Skip tour" }).click();
      await card(page).waitFor({ state: "detached", timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => localStorage.getItem("tavik-desktop-proofreader-edit-tour-v1-completed")), "1");
    }, { editTour: true }));

  it("with the completion flag set it does not start; the replay event starts it at step 1", () =>
    withEditor("replay", async (page) => {
      // the tour starts in an effect of the render that shows the words
      await afterFrames(page);
      assert.equal(await card(page).count(), 0);
      await page.evaluate(() => {
        localStorage.removeItem("tavik-desktop-proofreader-edit-tour-v1-completed");
        window.dispatchEvent(new CustomEvent("tavik-proofreader-edit-tour-replay"));
      });
      assert.equal(await stepOf(page), "1");
    }));
});
