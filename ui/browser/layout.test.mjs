// The page's fixed and floating panels in headless Chromium with the fake bridge, at the window's
// default size (1200×800), its least (800×600) and two larger ones: on the editor with every panel
// that can show at once (the word timing card, the recording start-time notice, the open "Align
// selection" tool, the find bar, the tools sidebar with open sections and the channel mixer
// expanded, the player dock), and on the settings page scrolled to its foot, no two panels overlap
// and no panel covers a control of the page. Every pair of the panels shown is compared, as the
// page lays them out.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { coverings, pageBoxes } from "../testing/panelGeometry.mjs";
import { afterFrames, EDITOR_OPEN_REPLIES, openToolsSection, START_REPLIES, useSharedBrowser, WAIT_MS, withEditor, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, channel, speaker) => ({ start, end: start + 0.4, word: text, speaker, channel });
const SIZES = [
  { width: 1200, height: 800 },
  { width: 800, height: 600 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];

function replies(id, words = 120) {
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $transcripts: {
      [id]: {
        id,
        // a start time in the name: the page sets it and shows its notice
        filename: "Court1_20240115-0930_hearing.mp3",
        status: "COMPLETED",
        fileUrl: "/rec/mix.mp3",
        duration: 30,
        channelFiles: JSON.stringify({ allMixPath: "/rec/mix.mp3", channelPaths: ["/rec/ch0.wav", "/rec/ch1.wav"], totalDurationSec: 30 }),
        channelConfig: JSON.stringify([
          { index: 0, label: "Channel 1", enabled: true, volume: 1 },
          { index: 1, label: "Witness", enabled: true, volume: 1 },
        ]),
        // enough lines to fill the window under the panels
        rawJson: JSON.stringify(Array.from({ length: words }, (_, i) => (i % 10 < 5 ? word(`judge${i}`, i * 0.24, 0, "Judge") : word(`witness${i}`, i * 0.24, 1, "Witness")))),
      },
    },
    update_transcript_channel_config: ok(),
    update_transcript_data: ok(),
  };
}

// one page at a time: each sets the browser's viewport
describe("panels", () => {
  for (const size of SIZES) {
    it(`on the editor at ${size.width}×${size.height} no panel covers another or a control`, () =>
      withEditor(shared.browser, `layout-${size.width}`, replies(`layout-${size.width}`), async ({ page }) => {
        await page.setViewportSize(size);
        await page.evaluate(() => localStorage.setItem("tavik-proofreader-word-timings", "1"));
        await page.reload();
        await page.locator("[data-word-timing-card]").waitFor({ timeout: WAIT_MS });
        await page.locator("[data-start-time-toast]").waitFor({ timeout: WAIT_MS });
        await page.getByRole("button", { name: "Align selection" }).click();
        await page.locator('[data-realign-selection-tool="open"]').waitFor({ timeout: WAIT_MS });
        await openToolsSection(page, "status");
        const expand = page.getByRole("button", { name: "Expand channel mixer" });
        await expand.waitFor({ timeout: WAIT_MS });
        await expand.click();
        await page.locator('[data-proofreader-channel-mixer="true"][data-expanded="true"]').waitFor({ timeout: WAIT_MS });
        // the published sizes land a frame after a change
        await afterFrames(page, 3);
        const boxes = await page.evaluate(pageBoxes);
        const names = boxes.panels.map((p) => p.name).join(", ");
        for (const marker of ["data-word-timing-card", "data-start-time-toast", "data-realign-selection-tool=open", "data-proofreader-tools-sidebar", "data-proofreader-channel-mixer=true", "data-proofreader-bottom-dock", "data-app-navbar"])
          assert.ok(boxes.panels.some((p) => p.name.startsWith(marker)), `${marker} is among the panels shown: ${names}`);
        assert.deepEqual(boxes.cutLabels, [], "the mixer shows its channels' names whole");
        const { pairs, found } = coverings(boxes);
        console.log(`# editor ${size.width}×${size.height}: ${boxes.panels.length} panels, ${pairs} pairs checked, ${found.length} overlaps`);
        assert.deepEqual(found, []);
      }));
  }

  for (const size of SIZES.slice(0, 2)) {
    it(`on the settings page at ${size.width}×${size.height}, scrolled to its foot, no panel covers a control`, () =>
      withPageOn(shared.browser, "/settings/zevuzoreduz", { ...START_REPLIES, get_user_settings: ok(null), list_saved_recipes: ok([]) }, async ({ page }) => {
        await page.setViewportSize(size);
        await page.locator("textarea").first().waitFor({ timeout: WAIT_MS });
        await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
        await afterFrames(page, 3);
        const boxes = await page.evaluate(pageBoxes);
        const { pairs, found } = coverings(boxes);
        console.log(`# settings ${size.width}×${size.height}: ${boxes.panels.length} panels, ${pairs} pairs checked, ${found.length} overlaps`);
        assert.deepEqual(found, []);
      }));
  }
});

describe("the sticky header", () => {
  it("publishes its height, so a block scrolled into view lands below it, not under it", () =>
    withEditor(shared.browser, "sticky", replies("sticky", 1200), async ({ page }) => {
      await page.setViewportSize(SIZES[0]);
      await page.locator('[data-proofreader-block-index="0"]').waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Control+f");
      await page.locator("[data-transcript-find-input]").fill("judge601");
      // the find jump scrolls the word's block to its place under the page's fixed and sticky bars
      const placed = await page.waitForFunction(
        () => {
          const word = document.querySelector('[data-proofreader-global-word-idx="601"]');
          const header = document.querySelector("[data-editor-sticky-header]").getBoundingClientRect();
          const block = word?.closest("[data-proofreader-block-index]")?.getBoundingClientRect();
          if (!block || header.height === 0) return null;
          const published = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--proofreader-sticky-height"));
          // settled: the same place on ten frames running, near the header, where the follow puts it
          const still = block.top === window.__lastBlockTop ? (window.__stillFrames ?? 0) + 1 : 0;
          Object.assign(window, { __lastBlockTop: block.top, __stillFrames: still });
          return still >= 10 && Math.abs(block.top - header.bottom) < 60 ? { top: block.top, headerBottom: header.bottom, height: header.height, published } : null;
        },
        null,
        { timeout: WAIT_MS },
      );
      const { top, headerBottom, height, published } = await placed.jsonValue();
      assert.ok(Math.abs(published - height) < 1, `published ${published} px for a header of ${height} px`);
      assert.ok(top >= headerBottom, `the block's top ${top} is under the header's bottom ${headerBottom}`);
    }));
});
