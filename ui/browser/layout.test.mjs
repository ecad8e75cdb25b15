// The editor's floating panels in headless Chromium with the fake bridge, at 1280×800 and
// 1920×1080: with word timings on, the recording start-time notice, the "Align selection" tool,
// the tools sidebar with open sections and the channel mixer expanded, no panel covers another's
// controls. The boxes are compared as the page lays them out.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, openToolsSection, START_REPLIES, useSharedBrowser, WAIT_MS, withEditor } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, channel, speaker) => ({ start, end: start + 0.4, word: text, speaker, channel });

function replies(id) {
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
          { index: 0, label: "Judge", enabled: true, volume: 1 },
          { index: 1, label: "Witness", enabled: true, volume: 1 },
        ]),
        rawJson: JSON.stringify([word("Good", 0.5, 0, "Judge"), word("morning", 1, 1, "Witness")]),
      },
    },
    update_transcript_channel_config: ok(),
    update_transcript_data: ok(),
  };
}

/** The boxes of the page's panels; `null` for one that is not shown. */
const panelBoxes = (page) =>
  page.evaluate(() => {
    const box = (css) => {
      const el = document.querySelector(css);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom } : null;
    };
    const sections = [...document.querySelectorAll('[data-proofreader-tools-section][data-open="true"]')].map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.proofreaderToolsSection, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    return {
      card: box("[data-word-timing-card]"),
      toast: box("[data-start-time-toast]"),
      realign: box("[data-realign-selection-tool]"),
      sidebar: box("[data-proofreader-tools-sidebar]"),
      mixer: box('[data-proofreader-channel-mixer="true"]'),
      sections,
    };
  });

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// one page at a time: each sets the browser's viewport
describe("floating panels", () => {
  for (const size of [{ width: 1280, height: 800 }, { width: 1920, height: 1080 }]) {
    it(`at ${size.width}×${size.height} none covers another's controls`, () =>
      withEditor(shared.browser, `layout-${size.width}`, replies(`layout-${size.width}`), async ({ page }) => {
        await page.setViewportSize(size);
        await page.evaluate(() => localStorage.setItem("tavik-proofreader-word-timings", "1"));
        await page.reload();
        await page.locator("[data-word-timing-card]").waitFor({ timeout: WAIT_MS });
        await page.locator("[data-start-time-toast]").waitFor({ timeout: WAIT_MS });
        await page.locator("[data-realign-selection-tool]").waitFor({ timeout: WAIT_MS });
        await openToolsSection(page, "status");
        const expand = page.getByRole("button", { name: "Expand channel mixer" });
        await expand.waitFor({ timeout: WAIT_MS });
        await expand.click();
        await page.locator('[data-proofreader-channel-mixer="true"][data-expanded="true"]').waitFor({ timeout: WAIT_MS });
        // the published sizes land a frame after a change
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const b = await panelBoxes(page);
        for (const name of ["card", "toast", "realign", "sidebar", "mixer"]) assert.ok(b[name], `${name} is shown`);
        assert.ok(b.sections.length > 0, "a tools section is open");
        assert.equal(overlap(b.card, b.sidebar), false, `the word timing card ${JSON.stringify(b.card)} stays off the tools sidebar ${JSON.stringify(b.sidebar)}`);
        assert.equal(overlap(b.toast, b.realign), false, `the start-time notice ${JSON.stringify(b.toast)} stays off "Align selection" ${JSON.stringify(b.realign)}`);
        for (const s of b.sections) assert.ok(s.bottom <= b.mixer.top + 0.5, `section ${s.id} ends at ${s.bottom}, above the expanded mixer at ${b.mixer.top}`);
      }));
  }
});
