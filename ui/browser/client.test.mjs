// Pages built on the command client, in headless Chromium: the browser sample without a bridge,
// and TRM Studio against the fake bridge.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeCalls, START_REPLIES, startBrowser, WAIT_MS } from "./harness.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.stop();
});

describe("browser sample", { concurrency: true }, () => {
  it("without a bridge the sample route shows its six words in the rows with their channel chip", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/__tavik_browser_sample__");
    try {
      const rows = page.locator("[data-browser-sample] [data-proofreader-block-index]");
      await rows.first().waitFor({ timeout: WAIT_MS });
      const words = await page.locator("[data-browser-sample] [data-proofreader-global-word-idx]").evaluateAll((els) =>
        els.map((e) => [Number(e.dataset.proofreaderGlobalWordIdx), e.textContent.trim()]),
      );
      assert.deepEqual(words, ["Browser", "sample", "four", "channels", "waveforms", "overlay"].map((w, i) => [i, w]));
      // the sample's speakers are placeholders: the page carries its four channel labels onto the words, a block each
      const chips = await rows.evaluateAll((els) => els.map((e) => e.querySelector("[data-proofreader-channel-chip]")?.textContent));
      assert.deepEqual(chips, ["Ch 1 · Alice", "Ch 2 · Bob", "Ch 3 · Casey", "Ch 4 · Dana"]);
      assert.equal(await rows.first().locator("[data-proofreader-speaker-label]").textContent(), "Alice");
      // the sample audio is served beside the pages, plays in the editor's main element and lasts its five seconds
      const duration = await page.locator("[data-main-audio]").evaluate(
        (audio) =>
          new Promise((resolve, reject) => {
            if (audio.readyState >= 1) resolve(audio.duration);
            audio.addEventListener("loadedmetadata", () => resolve(audio.duration));
            audio.addEventListener("error", () => reject(new Error("sample audio failed to load")));
          }),
      );
      assert.ok(Math.abs(duration - 5) < 0.1, `sample lasts ${duration} s`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("editor playback on the browser sample", { concurrency: true }, () => {
  it("a component reading only the stable sync part is not re-rendered while the sample plays through", async () => {
    // without the listen trail the words stay as loaded, and without the waveform link the zoom stays, while
    // playing; a browser of its own, so no other page writes the preferences back meanwhile
    const own = await startBrowser();
    const init = () => {
      localStorage.setItem("tavik-proofreader-listen-trail", "0");
      localStorage.setItem("tavik_link_waveform_visible_transcript", "0");
    };
    const { page, errors } = await own.openPage("/zevuzoreduz/__tavik_browser_sample__", undefined, { init });
    try {
      const host = page.locator("[data-find-bar-host]");
      await host.waitFor({ state: "attached", timeout: WAIT_MS });
      await page.locator("[data-main-audio]").evaluate((a) => new Promise((r) => (a.readyState >= 1 ? r() : a.addEventListener("loadedmetadata", r))));
      await page.getByRole("button", { name: "Play", exact: true }).click();
      await page.getByRole("button", { name: "Pause", exact: true }).waitFor({ timeout: WAIT_MS });
      // from the start of playback to its last half second only time reports happen
      const playing = Number(await host.getAttribute("data-render-count"));
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").currentTime > 4.5, null, { timeout: WAIT_MS });
      assert.equal(Number(await host.getAttribute("data-render-count")), playing);
      await page.getByRole("button", { name: "Play", exact: true }).waitFor({ timeout: WAIT_MS });
      const played = await page.locator("[data-main-audio]").evaluate((a) => ({ ended: a.ended, cross: a.crossOrigin }));
      assert.deepEqual(played, { ended: true, cross: "anonymous" });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
      await own.stop();
    }
  });

  it("the transport's waveform draws the mix in channel 0's colour", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/__tavik_browser_sample__");
    try {
      const canvas = page.getByRole("slider", { name: "Waveform seek" });
      await canvas.waitFor({ timeout: WAIT_MS });
      const sky = await page.waitForFunction(() => {
        const c = document.querySelector('[data-transport-waveform] canvas[role="slider"]');
        if (!c || c.width < 4) return false;
        const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        // drawn at opacity 0.85 over "#111827": #38bdf8 blends to about (50, 163, 214)
        for (let i = 0; i < data.length; i += 4) if (Math.abs(data[i] - 50) < 12 && Math.abs(data[i + 1] - 163) < 12 && Math.abs(data[i + 2] - 214) < 12) return true;
        return false;
      }, null, { timeout: WAIT_MS });
      assert.ok(await sky.jsonValue());
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it("the find bar's Enter steps to the next match", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/__tavik_browser_sample__");
    try {
      await page.locator('[data-proofreader-block-index="0"]').waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Control+f");
      const input = page.locator('[data-transcript-find-input="1"]');
      await input.waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-transcript-find-input") === "1");
      // of the six sample words "er" is in "Browser" and "overlay"
      await input.fill("er");
      const counter = page.locator("[data-find-counter]");
      await page.waitForFunction(() => document.querySelector("[data-find-counter]")?.textContent === "1 / 2");
      await page.keyboard.press("Enter");
      assert.equal(await counter.textContent(), "2 / 2");
      await page.keyboard.press("Enter");
      assert.equal(await counter.textContent(), "1 / 2");
      await page.keyboard.press("Shift+Enter");
      assert.equal(await counter.textContent(), "2 / 2");
      await input.fill("zz");
      assert.equal(await counter.textContent(), "No matches");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("TRM Studio", { concurrency: true }, () => {
  async function unlockedStudio(replies) {
    const opened = await browser.openPage("/zevuzoreduz", { ...START_REPLIES, ...replies });
    const { page } = opened;
    await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
    // 21 presses and another key do not reveal it
    for (let i = 0; i < 21; i++) await page.keyboard.press("Backspace");
    await page.keyboard.press("a");
    assert.equal(await page.getByRole("button", { name: "TRM Studio" }).count(), 0);
    for (let i = 0; i < 22; i++) await page.keyboard.press("Backspace");
    await page.getByRole("button", { name: "TRM Studio" }).click();
    await page.locator("[data-trm-studio-panel]").waitFor({ timeout: WAIT_MS });
    return opened;
  }

  async function fillChannel3AndOutput(page) {
    await page.locator('[data-trm-slot="3"]').getByRole("button", { name: "Browse" }).click();
    await page.locator('[data-trm-slot="3"]').getByText("c3.mp3").waitFor({ timeout: WAIT_MS });
    await page.getByRole("button", { name: "Save as…" }).click();
    await page.locator("[data-trm-output]").getByText("/out/hearing.trm").waitFor({ timeout: WAIT_MS });
  }

  const chooseReplies = {
    select_files: { ok: true, value: ["/m/c3.wav", "/m/c3.mp3"] },
    save_output_path_with_dialog: { ok: true, value: "/out/hearing.trm" },
  };

  it("revealed by 22 Backspaces; with only Ch 3 filled it sends null for the others", async () => {
    const { page, errors } = await unlockedStudio({
      ...chooseReplies,
      create_trm_from_channel_mp3s: {
        ok: true,
        value: { outputPath: "/out/hearing.trm", durationSec: 12.34, channels: 4, sampleRate: 48000, channelLayout: "4.0" },
      },
    });
    try {
      await fillChannel3AndOutput(page);
      await page.getByRole("button", { name: "Create TRM" }).click();
      const result = page.locator("[data-trm-result]");
      await result.waitFor({ timeout: WAIT_MS });
      assert.match(await result.textContent(), /TRM created\/out\/hearing\.trm4 channels · 48000 Hz · 12\.3s · 4\.0/);
      assert.deepEqual((await fakeCalls(page, "create_trm_from_channel_mp3s")).map((c) => c.args), [
        { channelMp3Paths: [null, null, "/m/c3.mp3", null], outputPath: "/out/hearing.trm" },
      ]);
      assert.deepEqual((await fakeCalls(page, "save_output_path_with_dialog")).map((c) => c.args), [
        { defaultFileName: "combined.trm", fileExtension: "trm" },
      ]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  it("the core's error text is shown as it came; Escape closes the studio", async () => {
    const { page } = await unlockedStudio({
      ...chooseReplies,
      create_trm_from_channel_mp3s: { ok: false, error: "Channel file not found: /m/c3.mp3" },
    });
    try {
      await fillChannel3AndOutput(page);
      await page.getByRole("button", { name: "Create TRM" }).click();
      await page.getByRole("alert").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.getByRole("alert").textContent(), "Channel file not found: /m/c3.mp3");
      await page.keyboard.press("Escape");
      await page.locator("[data-trm-studio-panel]").waitFor({ state: "detached", timeout: WAIT_MS });
    } finally {
      await page.close();
    }
  });
});
