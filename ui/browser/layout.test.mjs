// The page's fixed and floating panels in headless Chromium with the fake bridge, at the window's
// default size (1200×800), its least (800×600) and two larger ones: on the editor with every panel
// that can show at once (the word timing card, the recording start-time notice, the open "Align
// selection" tool, the find bar, the tools sidebar with open sections and the channel mixer
// expanded, the player dock), and on the settings page scrolled to its foot, no two panels overlap
// and no panel covers a control of the page. Every pair of the panels shown is compared, as the
// page lays them out.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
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

/**
 * In the page: the boxes of every panel shown (each fixed or sticky element, the open tools
 * sections and the channel mixer, the panels in the player dock's tray), each named by its marker, with the indexes of the panels it
 * lies inside; the boxes of the page's controls that are not part of a panel, and of the
 * transcript's words; and the channel names the mixer cuts short.
 */
function pageBoxes() {
  // what is shown of an element: its box cut by every ancestor that clips (a scrolled stack)
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    const box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      if (getComputedStyle(a).overflow === "visible") continue;
      const c = a.getBoundingClientRect();
      Object.assign(box, { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) });
    }
    return box;
  };
  const name = (el) => {
    const marker = [...el.attributes].find((a) => a.name.startsWith("data-"));
    return marker ? `${marker.name}${marker.value ? `=${marker.value}` : ""}` : `${el.tagName.toLowerCase()}.${el.className}`.slice(0, 80);
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && style.visibility !== "hidden" && style.pointerEvents !== "none" && r.bottom > 0 && r.top < innerHeight;
  };
  const all = [...document.querySelectorAll("body *")];
  const floating = all.filter((el) => {
    const position = getComputedStyle(el).position;
    if (position !== "fixed" && position !== "sticky") return false;
    const r = el.getBoundingClientRect();
    // a backdrop over the whole window belongs to a modal: it is meant to cover
    return !(r.width >= innerWidth - 1 && r.height >= innerHeight - 1);
  });
  // the parts that share a panel: the sidebar's sections and mixer, the dock's small panels
  const parts = [...document.querySelectorAll('[data-proofreader-tools-section][data-open="true"], [data-proofreader-channel-mixer="true"], [data-proofreader-dock-tray] > * > *')];
  const panels = [...new Set([...floating, ...parts])].filter(shown);
  const controls = all.filter((el) => el.matches("input, textarea, select, button, a[href], [contenteditable=true]") && shown(el) && !panels.some((p) => p.contains(el)));
  const words = [...document.querySelectorAll("[data-proofreader-global-word-idx]")].filter(shown);
  return {
    panels: panels.map((el) => ({ name: name(el), box: rect(el), inside: panels.flatMap((p, i) => (p !== el && p.contains(el) ? [i] : [])) })),
    words: words.map((el) => ({ name: `word "${el.textContent.trim()}"`, box: rect(el) })),
    cutLabels: [...document.querySelectorAll("[data-channel-mixer-label]")].filter((el) => el.scrollWidth > el.clientWidth).map((el) => el.textContent),
    controls: controls.map((el) => ({ name: `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 40)}"`, box: rect(el) })),
  };
}

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// The bars that frame the scrolled page: what scrolls passes under them, which is not covering it.
const FRAME = ["data-app-navbar", "data-proofreader-bottom-dock", "data-proofreader-tools-sidebar", "data-editor-sticky-header"];
const isFrame = (panel) => FRAME.some((marker) => panel.name === marker || panel.name.startsWith(`${marker}=`));
/** A frame bar, or a part of one (the dock's small panels scroll nothing over the page). */
const framing = (panel, panels) => isFrame(panel) || panel.inside.some((i) => isFrame(panels[i]));

/**
 * Every pair of panels that overlaps (a panel and one it lies inside excepted), and every control
 * or word under a panel that does not frame the page.
 */
function coverings({ panels, controls, words = [] }) {
  const found = [];
  let pairs = 0;
  panels.forEach((a, i) =>
    panels.slice(i + 1).forEach((b, k) => {
      const j = i + 1 + k;
      if (a.inside.includes(j) || b.inside.includes(i)) return;
      pairs += 1;
      if (overlap(a.box, b.box)) found.push(`${a.name} ${JSON.stringify(a.box)} overlaps ${b.name} ${JSON.stringify(b.box)}`);
    }),
  );
  for (const c of [...controls, ...words]) for (const p of panels) if (!framing(p, panels) && overlap(c.box, p.box)) found.push(`${p.name} covers ${c.name} ${JSON.stringify(c.box)}`);
  return { pairs, found };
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
