// The editor's structure edits in headless Chromium with the fake bridge: the toolbar's Split and
// Merge, naming a channel over paragraph breaks, and editing a block in the time-linear layout.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, fakeCalls, rangeReply, START_REPLIES, startBrowser, useSharedBrowser, WAIT_MS, waitForCall, withPageOn } from "./harness.mjs";

const Z = "\u200B";
const word = (text, start, speaker, extra = {}) => ({ word: text, start, end: start + 0.8, speaker, punctuation: "", isFiller: false, isCorrected: false, ...extra });

function replies(id, words, row = {}) {
  const stored = { id, filename: "hearing.wav", fileUrl: "/rec/hearing.wav", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: 30, rawJson: JSON.stringify(words), ...row };
  return { ...START_REPLIES, ...EDITOR_OPEN_REPLIES, $transcripts: { [id]: stored }, update_transcript_data: { ok: true, value: null }, update_transcript_channel_config: { ok: true, value: null } };
}

const shared = useSharedBrowser();
const TWO_CHANNELS = JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav"], totalDurationSec: 30 });

/** The blocks on the page as their words, "a b|c". */
const blockTexts = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("[data-proofreader-block-index]")]
      .sort((a, b) => Number(a.dataset.proofreaderBlockIndex) - Number(b.dataset.proofreaderBlockIndex))
      .map((row) => [...row.querySelectorAll("[data-proofreader-global-word-idx]")].map((e) => e.textContent.trim()).join(" "))
      .join("|"),
  );
/** Waits until the blocks read `expected`; fails showing what they read instead. */
async function waitForBlocks(page, expected) {
  try {
    await page.waitForFunction(
      (want) =>
        [...document.querySelectorAll("[data-proofreader-block-index]")]
          .sort((a, b) => Number(a.dataset.proofreaderBlockIndex) - Number(b.dataset.proofreaderBlockIndex))
          .map((row) => [...row.querySelectorAll("[data-proofreader-global-word-idx]")].map((e) => e.textContent.trim()).join(" "))
          .join("|") === want,
      expected,
      { timeout: WAIT_MS },
    );
  } catch {
    assert.equal(await blockTexts(page), expected);
  }
}
/** The words of the last save. */
const lastSaved = async (page) => JSON.parse((await fakeCalls(page, "update_transcript_data")).at(-1).args.rawJson);
/** A click on a word seeks to its start; the recording is served with byte ranges so the element can seek. */
async function clickToSeek(page, globalIndex, start) {
  await page.route("http://127.0.0.1:17620/files?**", (route) => route.fulfill(rangeReply(route.request().headers().range)));
  const audio = page.locator("[data-main-audio]");
  await audio.evaluate((a) => new Promise((r) => (a.readyState >= 1 ? r() : a.addEventListener("loadedmetadata", r))));
  await page.locator(`[data-proofreader-global-word-idx="${globalIndex}"]`).first().click();
  await page.waitForFunction((t) => Math.abs(document.querySelector("[data-main-audio]").currentTime - t) < 0.05, start, { timeout: WAIT_MS });
}
const toolbarButton = async (page, blockIndex, name) => {
  const row = page.locator(`[data-proofreader-block-index="${blockIndex}"]`).first();
  await row.hover();
  return row.locator("[data-proofreader-segment-toolbar]").getByRole("button", { name, exact: true });
};

describe("Split and Merge", () => {
  it("Split at the playhead cuts the playhead's block in two and saves it; no word changes speaker", () => {
    const words = [word("a0", 0, "Counsel"), word("a1", 1, "Counsel"), word("a2", 2, "Counsel"), word("b0", 3, "Witness"), word("b1", 4, "Witness"), word("b2", 5, "Witness")];
    return withPageOn(shared.browser, "/zevuzoreduz/split", replies("split", words), async ({ page }) => {
      await waitForBlocks(page, "a0 a1 a2|b0 b1 b2");
      // the playhead at the start of "a1", inside the first block
      await clickToSeek(page, 1, 1);
      await (await toolbarButton(page, 0, "Split")).click();
      await waitForBlocks(page, "a0|a1 a2|b0 b1 b2");
      await waitForCall(page, "update_transcript_data");
      const saved = await lastSaved(page);
      assert.deepEqual(saved.map((w) => w.speaker.replaceAll(Z, "")), words.map((w) => w.speaker));
      assert.equal(saved[0].speaker, `Counsel${Z}`);
    });
  });

  it("Merge joins a block with the next one of its speaker only, and keeps every speaker", () => {
    const words = [
      word("a0", 0, "Counsel"),
      word("a1", 1, `Counsel${Z}`),
      word("a2", 2, "Counsel"),
      word("a3", 3, `Counsel${Z}`),
      word("a4", 4, "Counsel"),
      // a word starting inside the one before it, of another speaker
      word("b0", 4.5, "Witness"),
      word("a5", 6, "Counsel"),
    ];
    return withPageOn(shared.browser, "/zevuzoreduz/merge", replies("merge", words), async ({ page }) => {
      await waitForBlocks(page, "a0 a1|a2 a3|a4|b0|a5");
      await (await toolbarButton(page, 0, "Merge")).click();
      await waitForBlocks(page, "a0 a1 a2 a3|a4|b0|a5");
      await waitForCall(page, "update_transcript_data");
      const saved = await lastSaved(page);
      assert.deepEqual(saved.map((w) => w.speaker.replaceAll(Z, "")), words.map((w) => w.speaker.replaceAll(Z, "")));
    });
  });

  it("a paragraph stored with the sign on its own words reads as its own block, and Split inside it adds exactly one", () => {
    const words = [word("a0", 0, "Counsel"), word("a1", 1, "Counsel"), word("a2", 2, `Counsel${Z}`), word("a3", 3, `Counsel${Z}`), word("a4", 4, `Counsel${Z}`)];
    return withPageOn(shared.browser, "/zevuzoreduz/stored", replies("stored", words), async ({ page }) => {
      await waitForBlocks(page, "a0 a1|a2 a3 a4");
      await clickToSeek(page, 4, 4);
      await (await toolbarButton(page, 1, "Split")).click();
      await waitForBlocks(page, "a0 a1|a2 a3|a4");
    });
  });
});

describe("naming a channel", () => {
  it("the channel's name replaces its placeholder speakers and keeps the paragraph break the user made", () => {
    const words = [word("a0", 0, "SPEAKER_00", { channel: 0 }), word("a1", 1, `SPEAKER_00${Z}`, { channel: 0 }), word("a2", 2, "SPEAKER_00", { channel: 0 }), word("a3", 3, "SPEAKER_00", { channel: 0 })];
    const channelConfig = JSON.stringify([
      { index: 0, label: "Judge", path: "/rec/ch0.wav", enabled: true, volume: 1 },
      { index: 1, label: "Channel 2", path: "/rec/ch1.wav", enabled: true, volume: 1 },
    ]);
    return withPageOn(shared.browser, "/zevuzoreduz/relabel", replies("relabel", words, { channelConfig, channelFiles: TWO_CHANNELS }), async ({ page }) => {
      // the labels are carried onto the words once the editor has the channel list
      await waitForCall(page, "update_transcript_data");
      const saved = await lastSaved(page);
      assert.deepEqual(saved.map((w) => w.speaker), ["Judge", `Judge${Z}`, "Judge", "Judge"]);
      await waitForBlocks(page, "a0 a1|a2 a3");
    });
  });
});

/** Resolves what `fn` gives in the page, or fails when the page does not answer within `ms`. */
async function answersWithin(page, fn, ms) {
  let timer;
  const stalled = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the page did not answer within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([page.evaluate(fn), stalled]);
  } finally {
    clearTimeout(timer);
  }
}

describe("time-linear layout", () => {
  it("a block with a silence of 4 s or more is edited in one segment editor: the page keeps answering and the typing is saved", async () => {
    const words = [word("alpha", 1, "Counsel"), word("beta", 2, "Counsel"), word("gamma", 10, "Counsel"), word("delta", 11, "Counsel")];
    // a browser of its own: the stored preference must not reach the other checks' pages
    const own = await startBrowser();
    try {
      await own.context.addInitScript(() => localStorage.setItem("tavik-proofreader-time-linear-layout", "1"));
      const { page, errors } = await own.openPage("/zevuzoreduz/linear", replies("linear", words));
      await page.waitForFunction(() => document.querySelector("[data-proofreader-timeline-layout]")?.getAttribute("data-proofreader-timeline-proportional") === "true", null, { timeout: WAIT_MS });
      await page.locator(".proofreader-timeline-positioned-word", { hasText: "gamma" }).dblclick({ timeout: WAIT_MS });
      await page.waitForFunction(() => document.documentElement.hasAttribute("data-proofreader-segment-edit"), null, { timeout: WAIT_MS });
      // the focus settles in one editor: a page whose editors trade the focus without end stops answering
      const editors = await answersWithin(page, () => new Promise((done) => setTimeout(() => done(document.querySelectorAll('[data-proofreader-block-index="0"] [contenteditable="true"]').length), 300)), 5000);
      assert.equal(editors, 1);
      await page.keyboard.press("End", { timeout: WAIT_MS });
      await page.keyboard.type(" epsilon", { timeout: WAIT_MS });
      await page.keyboard.press("Escape", { timeout: WAIT_MS });
      await waitForCall(page, "update_transcript_data");
      const saved = JSON.parse((await fakeCalls(page, "update_transcript_data")).at(-1).args.rawJson);
      assert.deepEqual(
        saved.map((w) => w.word),
        ["alpha", "beta", "gamma", "delta", "epsilon"],
      );
      assert.deepEqual(errors, []);
    } finally {
      await own.stop();
    }
  });
});

describe("editing a block", () => {
  it('"Add space" in the double-space prompt keeps the focus in the segment and types at the caret', async () => {
    const words = [word("alpha", 1, "Counsel"), word("beta", 2, "Counsel")];
    // a browser of its own: the stored preference must not reach the other checks' pages
    const own = await startBrowser();
    try {
      await own.context.addInitScript(() => localStorage.setItem("tavik-proofreader-double-space-play-pause-edit", "1"));
      const { page, errors } = await own.openPage("/zevuzoreduz/space", replies("space", words));
      await page.locator('[data-proofreader-block-index="0"] [data-proofreader-word-idx="1"]').first().dblclick({ timeout: WAIT_MS });
      const segment = page.locator('[data-proofreader-block-index="0"] [contenteditable="true"]').first();
      await segment.waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
      await page.keyboard.press("End");
      await page.keyboard.type("s");
      // the two Spaces of a quick pair, sent within one task so a busy machine cannot stretch them past 380 ms
      await page.evaluate(() => {
        for (let i = 0; i < 2; i += 1) document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true }));
      });
      const prompt = page.locator("[data-double-space-prompt]");
      await prompt.waitFor({ timeout: WAIT_MS });
      await prompt.getByRole("button", { name: "Add space" }).click();
      await prompt.waitFor({ state: "detached", timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("contenteditable")), "true");
      await page.keyboard.type("gamma");
      await page.keyboard.press("Escape");
      // the letter typed before the prompt may have been saved on its own already: the save that
      // matters is the one after Escape, whose words hold what was typed after "Add space"
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_data" && c.args.rawJson.includes("gamma")),
        null,
        { timeout: WAIT_MS },
      );
      assert.deepEqual((await lastSaved(page)).map((w) => w.word), ["alpha", "betas", "gamma"]);
      assert.deepEqual(errors, []);
    } finally {
      await own.stop();
    }
  });

  it("with a channel hidden, the word clicked in a later block is the one the playhead marks", () => {
    const words = [
      word("b0", 0, "Witness", { channel: 1 }),
      word("b1", 1, "Witness", { channel: 1 }),
      word("a0", 2, "Counsel", { channel: 0 }),
      word("a1", 3, "Counsel", { channel: 0 }),
      word("a2", 4, "Counsel", { channel: 0 }),
      word("c0", 5, "Judge", { channel: 0 }),
      word("c1", 6, "Judge", { channel: 0 }),
      word("c2", 7, "Judge", { channel: 0 }),
    ];
    const channelConfig = JSON.stringify([
      { index: 0, label: "", path: "/rec/ch0.wav", enabled: true, volume: 1 },
      { index: 1, label: "", path: "/rec/ch1.wav", enabled: false, volume: 1 },
    ]);
    return withPageOn(shared.browser, "/zevuzoreduz/hidden", replies("hidden", words, { channelConfig, channelFiles: TWO_CHANNELS }), async ({ page }) => {
      await waitForBlocks(page, "a0 a1 a2|c0 c1 c2");
      await page.locator('[data-proofreader-global-word-idx="7"]').first().click();
      await page.waitForFunction(() => document.querySelector('[data-proofreader-pinned-word="1"]')?.textContent.trim() === "c2", null, { timeout: WAIT_MS });
      const marked = await page.locator('[data-proofreader-active-word="1"]').allTextContents();
      assert.deepEqual(marked.map((t) => t.trim()), ["c2"]);
    });
  });
});
