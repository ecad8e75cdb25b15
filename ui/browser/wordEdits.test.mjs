// What an edit of the words keeps and how it is undone, in headless Chromium against the fake
// bridge that answers as the core does: a letter typed into a segment leaves the times and origins
// of the words it did not change, and a speaker renamed from its label is undone and redone with
// the history's keys, words, channel label and what the page shows.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, openToolsSection, START_REPLIES, useSharedBrowser, WAIT_MS, withEditor } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, end, more = {}) => ({ word: text, start, end, speaker: "Counsel", punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "whisperx", ...more });

function editorReplies(row) {
  const transcript = { id: "t1", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", duration: 30, ...row };
  return { ...START_REPLIES, ...EDITOR_OPEN_REPLIES, $transcripts: { t1: transcript }, update_transcript_data: ok(), update_transcript_channel_config: ok() };
}
const storedWords = (page) => page.evaluate(() => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson));
const untilStored = (page, predicate) =>
  page.waitForFunction((source) => new Function("words", `return ${source}`)(JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson ?? "[]")), predicate, { timeout: WAIT_MS });

describe("a letter typed into a segment", () => {
  const words = [word("alpha", 1, 1.5), word("beta", 2, 2.4), word("gamma", 3, 3.6, { confirmed: true })];
  it("changes the typed word's origin only; every word keeps its times, the others their origins", () =>
    withEditor(shared.browser, "t1", editorReplies({ rawJson: JSON.stringify(words) }), async ({ page }) => {
      await page.locator('[data-proofreader-global-word-idx="2"]').dblclick();
      await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
      await page.keyboard.press("End");
      await page.keyboard.type("x");
      await page.keyboard.press("Escape");
      await untilStored(page, 'words.some((w) => w.word === "gammax")');
      const stored = await storedWords(page);
      assert.deepEqual(
        stored.map((w) => [w.word, w.start, w.end, w.tokenOrigin]),
        [["alpha", 1, 1.5, "whisperx"], ["beta", 2, 2.4, "whisperx"], ["gammax", 3, 3.6, "user"]],
      );
    }));
});

describe("a speaker renamed from its label", { concurrency: true }, () => {
  const spokenBy = (first, second) => [word("one", 1, 1.8, { speaker: first, channel: 0 }), word("two", 2, 2.8, { speaker: second, channel: 1 }), word("three", 3, 3.8, { speaker: first, channel: 0 })];
  const channelConfig = JSON.stringify([
    { index: 0, label: "Judge", path: "/a.mp3", enabled: true, volume: 1 },
    { index: 1, label: "Witness", path: "/b.mp3", enabled: true, volume: 1 },
  ]);
  const label = (page, i) => page.locator(`[data-proofreader-block-index="${i}"] [data-proofreader-speaker-label]`);
  const untilShown = (page, labels) =>
    page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll("[data-proofreader-speaker-label]")].map((e) => e.textContent)) === want, JSON.stringify(labels), { timeout: WAIT_MS });
  /** Waits for the channel configuration last written to name channel 0 `label`. */
  const untilChannelLabel = (page, label) =>
    page.waitForFunction(
      (want) => {
        const last = globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "update_transcript_channel_config").at(-1);
        return !!last && JSON.parse(last.args.channelConfig)[0].label === want;
      },
      label,
      { timeout: WAIT_MS },
    );
  const untilFirstSpeaker = (page, speaker) => untilStored(page, `words[0].speaker === ${JSON.stringify(speaker)} && words[2].speaker === ${JSON.stringify(speaker)}`);

  // the words name their speakers, or carry the engine's placeholders that show the channel's label
  for (const [what, first, second] of [["named speakers", "Judge", "Witness"], ["placeholder speakers", "SPEAKER_00", "SPEAKER_01"]]) {
    it(`with ${what}, "All ch 1" is undone by Ctrl+Z and redone by Ctrl+Shift+Z: the rows, the words and the channel label`, () =>
      withEditor(shared.browser, "t1", editorReplies({ rawJson: JSON.stringify(spokenBy(first, second)), channelConfig }), async ({ page }) => {
        await untilShown(page, ["Judge", "Witness", "Judge"]);
        await openToolsSection(page, "history");
        await label(page, 0).dblclick();
        await page.getByLabel("Rename speaker").fill("Her Honour");
        await page.getByRole("button", { name: "All ch 1" }).click();
        await untilShown(page, ["Her Honour", "Witness", "Her Honour"]);
        await untilFirstSpeaker(page, "Her Honour");
        await untilChannelLabel(page, "Her Honour");
        assert.equal(await page.locator("[data-edit-history-entry]").count(), 1);

        await page.locator("[data-speaker-rename-popover]").waitFor({ state: "detached", timeout: WAIT_MS });
        await page.keyboard.press("Control+z");
        await untilShown(page, ["Judge", "Witness", "Judge"]);
        await untilFirstSpeaker(page, first);
        await untilChannelLabel(page, "Judge");

        await page.keyboard.press("Control+Shift+z");
        await untilShown(page, ["Her Honour", "Witness", "Her Honour"]);
        await untilFirstSpeaker(page, "Her Honour");
        await untilChannelLabel(page, "Her Honour");
      }));
  }
});
