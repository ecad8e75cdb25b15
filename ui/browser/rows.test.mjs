// The speaker block rows in headless Chromium with the fake bridge: the mounted and hydrated rows
// of a long transcript, the Ctrl+click that hydrates a static row into edit mode (the row then
// stays mounted while it is edited), and the time-linear layout's gap button.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, fakeCalls, openToolsSection, START_REPLIES, startBrowser, WAIT_MS } from "./harness.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.stop();
});

/** A stored transcript of `blocks` blocks of three words, the speakers taking turns. */
function longTranscript(id, blocks) {
  const words = [];
  for (let b = 0; b < blocks; b++)
    for (let k = 0; k < 3; k++) words.push({ word: `w${b}x${k}`, start: b * 3 + k, end: b * 3 + k + 0.8, speaker: b % 2 ? "Witness" : "Counsel", punctuation: "", isFiller: false, isCorrected: false });
  const row = { id, filename: "hearing.mp3", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: blocks * 3, rawJson: JSON.stringify(words) };
  return { ...START_REPLIES, get_transcript_for_editor: { ok: true, value: row }, get_transcript: { ok: true, value: row } };
}

const hydratedRows = (page) =>
  page.evaluate(() => [...document.querySelectorAll("[data-proofreader-block-index]:not([data-proofreader-static-segment])")].map((e) => Number(e.dataset.proofreaderBlockIndex)));

describe("speaker block rows", { concurrency: true }, () => {
  it("a 2,000-block transcript mounts and hydrates only the rows near the viewport; a fast scroll far down mounts the rows there", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/long", longTranscript("long", 2000));
    try {
      await page.locator('[data-proofreader-block-index="0"]').waitFor({ state: "attached", timeout: WAIT_MS });
      await page.waitForFunction(() => document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length > 3, null, { timeout: WAIT_MS });
      // the rows mounted for the first window are drawn within its frames
      await afterFrames(page);
      const first = await hydratedRows(page);
      assert.ok(first.includes(0));
      const mounted = await page.locator("[data-proofreader-block-index]").count();
      // a 800 px window holds a dozen rows; eight more on either side are mounted, none far away
      assert.ok(mounted > 5 && mounted < 60, `${mounted} rows mounted`);
      assert.equal(await page.locator('[data-proofreader-block-index="1999"]').count(), 0);
      // the list is as tall as all rows: the window scrolls far down
      await page.evaluate(async () => {
        for (let step = 0; step < 8; step++) {
          window.scrollBy({ top: 4000, behavior: "instant" });
          await new Promise((r) => setTimeout(r, 25));
        }
      });
      assert.ok(await page.evaluate(() => window.scrollY > 10000));
      // the rows near the new viewport are mounted and hydrated, the top rows are gone
      await page.waitForFunction(
        () => {
          const rows = [...document.querySelectorAll("[data-proofreader-block-index]")];
          return rows.every((e) => Number(e.dataset.proofreaderBlockIndex) > 100) && rows.filter((e) => e.querySelector(".lex-segment-ce")).length > 3;
        },
        null,
        { timeout: WAIT_MS },
      );
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it("a scroll far down shows the rows and the ruler's labels of the new place in the frame that scrolled there, not in a frame after it", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/drawn", longTranscript("drawn", 2000));
    try {
      await page.waitForFunction(() => document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length > 3, null, { timeout: WAIT_MS });
      await afterFrames(page, 10);
      const shown = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const inView = (selector) => [...document.querySelectorAll(selector)].some((e) => e.getBoundingClientRect().bottom > 0 && e.getBoundingClientRect().top < innerHeight);
            requestAnimationFrame(() => {
              window.scrollTo(0, 20000);
              // the move's scroll event comes with the next frame, before its animation frame
              // callbacks; one asked for here runs after those the page asked for on the same event
              addEventListener(
                "scroll",
                () => requestAnimationFrame(() => resolve({ scrolledTo: Math.round(scrollY), rows: inView("[data-proofreader-block-index]"), labels: inView("[data-proofreader-ruler-label]") })),
                { once: true, passive: true },
              );
            });
          }),
      );
      assert.deepEqual(shown, { scrolledTo: 20000, rows: true, labels: true });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it("an editor at rest, its rows hydrated, asks for no animation frame and wakes no timer: nothing polls a playhead that stands still", async () => {
    // counts the frames and interval callbacks the page asks for once counting starts
    const countWakeups = () => {
      const counts = (globalThis.__wakeups = { frames: 0, timers: 0, counting: false, frame: window.requestAnimationFrame.bind(window) });
      window.requestAnimationFrame = (run) => {
        if (counts.counting) counts.frames += 1;
        return counts.frame(run);
      };
      const every = window.setInterval.bind(window);
      window.setInterval = (run, ms, ...rest) =>
        every(typeof run === "function" ? (...a) => (counts.counting && (counts.timers += 1), run(...a)) : run, ms, ...rest);
    };
    const { page, errors } = await browser.openPage("/zevuzoreduz/still", longTranscript("still", 400), { init: countWakeups });
    try {
      await page.waitForFunction(() => document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length > 3, null, { timeout: WAIT_MS });
      await afterFrames(page, 10);
      // a loop asks for every frame and a row's 100 ms timer fires within the 30 frames (about half a second) counted here
      const wakeups = await page.evaluate(async () => {
        const counts = globalThis.__wakeups;
        counts.counting = true;
        for (let left = 30; left > 0; left--) await new Promise((resolve) => counts.frame(resolve));
        counts.counting = false;
        return { frames: counts.frames, timers: counts.timers };
      });
      assert.deepEqual(wakeups, { frames: 0, timers: 0 });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it("a Ctrl+click on a static row hydrates it and enters edit mode at the click point", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/ctrl", longTranscript("ctrl", 400));
    try {
      const row = page.locator('[data-proofreader-block-index="300"]');
      await page.locator('[data-proofreader-block-index="0"]').waitFor({ state: "attached", timeout: WAIT_MS });
      await afterFrames(page);
      // scroll until the row is mounted and Ctrl+click its second word while it is still static
      const wasStatic = await page.evaluate(async () => {
        let el = null;
        for (let step = 0; step < 400 && !el; step++) {
          window.scrollBy({ top: 200, behavior: "instant" });
          await new Promise((r) => requestAnimationFrame(r));
          el = document.querySelector('[data-proofreader-block-index="300"]');
        }
        const wasStatic = el.hasAttribute("data-proofreader-static-segment");
        // a row that re-renders keeps its viewport registration: its row attribute is not written again
        globalThis.__rowRewrites = 0;
        new MutationObserver((records) => (globalThis.__rowRewrites += records.length)).observe(el, { attributes: true, attributeFilter: ["data-hydration-row"] });
        const word = el.querySelector('[data-proofreader-word-idx="1"]');
        const box = word.getBoundingClientRect();
        word.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true, clientX: box.left + 2, clientY: box.top + box.height / 2 }));
        return wasStatic;
      });
      assert.equal(wasStatic, true);
      await page.waitForFunction(() => document.querySelector('[data-proofreader-block-index="300"]')?.getAttribute("data-proofreader-editing") === "true", null, { timeout: WAIT_MS });
      assert.equal(await row.getAttribute("data-proofreader-static-segment"), null);
      // the editor has the focus and the caret sits in the clicked word
      await page.waitForFunction(() => document.activeElement?.closest('[data-proofreader-block-index="300"]') && document.activeElement.isContentEditable, null, { timeout: WAIT_MS });
      const caretWord = await page.evaluate(() => getSelection().anchorNode?.parentElement?.closest("[data-proofreader-word-idx]")?.dataset.proofreaderWordIdx);
      assert.equal(caretWord, "1");
      assert.equal(await page.evaluate(() => globalThis.__rowRewrites), 0);
      // scrolled far away, the row being edited stays mounted, in edit mode and focused
      await page.evaluate(() => window.scrollTo({ top: document.documentElement.scrollHeight, behavior: "instant" }));
      await page.waitForFunction(() => document.querySelector('[data-proofreader-block-index="399"]'), null, { timeout: WAIT_MS });
      assert.equal(await row.getAttribute("data-proofreader-editing"), "true");
      assert.ok(await page.evaluate(() => document.activeElement?.closest('[data-proofreader-block-index="300"]') !== null));
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("speaker prefix", { concurrency: true }, () => {
  it("renaming a speaker everywhere renames its words and the channel of that label; the same name in another case just closes", async () => {
    const word = (w, start, speaker, channel) => ({ word: w, start, end: start + 0.8, speaker, channel, punctuation: "", isFiller: false, isCorrected: false });
    const words = [word("one", 1, "Judge", 0), word("two", 2, "Judge", 0), word("three", 3, "Witness", 1), word("four", 4, "Judge", 0)];
    const channelConfig = JSON.stringify([
      { index: 0, label: "Judge", path: "/a.mp3", enabled: true, volume: 1 },
      { index: 1, label: "Witness", path: "/b.mp3", enabled: true, volume: 1 },
    ]);
    const row = { id: "names", filename: "hearing.mp3", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: 10, rawJson: JSON.stringify(words), channelConfig };
    const replies = {
      ...START_REPLIES,
      get_transcript_for_editor: { ok: true, value: row },
      get_transcript: { ok: true, value: row },
      update_transcript_data: { ok: true, value: null },
      update_transcript_channel_config: { ok: true, value: null },
    };
    const { page, errors } = await browser.openPage("/zevuzoreduz/names", replies);
    try {
      const label = page.locator('[data-proofreader-block-index="0"] [data-proofreader-speaker-label]');
      await label.waitFor({ timeout: WAIT_MS });
      await label.dblclick();
      const input = page.getByLabel("Rename speaker");
      await input.fill("JUDGE");
      await page.getByRole("button", { name: "This segment" }).click();
      await page.locator("[data-speaker-rename-popover]").waitFor({ state: "detached", timeout: WAIT_MS });
      // nothing reached the edit history
      await openToolsSection(page, "history");
      const history = page.locator('[data-proofreader-tools-section="history"]');
      assert.match(await history.textContent(), /No edits recorded yet\./);

      await label.dblclick();
      await input.fill("Her Honour");
      // the block's words are all on channel 0: the whole channel can be renamed
      await page.getByRole("button", { name: "All ch 1" }).click();
      await page.waitForFunction(() => document.querySelector('[data-proofreader-block-index="2"] [data-proofreader-speaker-label]')?.textContent === "Her Honour", null, { timeout: WAIT_MS });
      assert.match(await history.textContent(), /Renamed Judge → Her Honour/);
      // the page saves the history's words 1500 ms after the edit
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_data"), null, { timeout: WAIT_MS });
      const saved = await fakeCalls(page, "update_transcript_data");
      assert.deepEqual(JSON.parse(saved.at(-1).args.rawJson).map((w) => w.speaker), ["Her Honour", "Her Honour", "Witness", "Her Honour"]);
      const channels = await fakeCalls(page, "update_transcript_channel_config");
      assert.deepEqual(JSON.parse(channels.at(-1).args.channelConfig).map((c) => c.label), ["Her Honour", "Witness"]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("time-linear layout", { concurrency: true }, () => {
  it("with the preference on, two words 10 s apart show a \"10.0s gap\" button that seeks to the gap; the layout turns proportional", async () => {
    const words = [
      { word: "alpha", start: 1, end: 2, speaker: "Counsel", punctuation: "", isFiller: false, isCorrected: false },
      { word: "beta", start: 12, end: 13, speaker: "Counsel", punctuation: "", isFiller: false, isCorrected: false },
    ];
    const activityAnalysis = JSON.stringify({ speechSegments: [{ start: 11, end: 13 }], silencePeriods: [{ start: 2, end: 11 }], activityIntervals: [] });
    const row = { id: "gap", filename: "hearing.mp3", status: "COMPLETED", createdAt: "2026-01-01T00:00:00Z", duration: 20, rawJson: JSON.stringify(words), activityAnalysis };
    const replies = { ...START_REPLIES, get_transcript_for_editor: { ok: true, value: row }, get_transcript: { ok: true, value: row } };
    // a browser of its own: the stored preference must not reach the other checks' pages
    const own = await startBrowser();
    await own.context.addInitScript(() => localStorage.setItem("tavik-proofreader-time-linear-layout", "1"));
    const { page, errors } = await own.openPage("/zevuzoreduz/gap", replies);
    try {
      const layout = page.locator("[data-proofreader-timeline-layout]").first();
      await layout.waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => document.querySelector("[data-proofreader-timeline-layout]")?.getAttribute("data-proofreader-timeline-proportional") === "true", null, { timeout: WAIT_MS });
      const gap = page.getByRole("button", { name: "10.0s gap" });
      // 9 s of the gap are silence, 1 s speech
      assert.equal(await gap.getAttribute("title"), "10.0s gap · Click to seek · Likely silence");
      assert.equal(await gap.getAttribute("data-proofreader-time-start"), "2");
      assert.equal(await page.locator("[data-proofreader-timeline-ruler]").evaluateAll((els) => els.map((e) => e.dataset.proofreaderTimelineRuler).join(",")), "run,gap,run");
      await gap.click();
      // the view seeks 0.2 s before a clicked time, so playback starts just ahead of the gap
      await page.waitForFunction(() => Math.abs(document.querySelector("[data-main-audio]").currentTime - 1.8) < 0.01, null, { timeout: WAIT_MS });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
      await own.stop();
    }
  });
});
