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
  it("without a bridge the sample route shows its six words and four channels", async () => {
    const { page, errors } = await browser.openPage("/zevuzoreduz/__tavik_browser_sample__");
    try {
      await page.locator("[data-browser-sample]").waitFor({ timeout: WAIT_MS });
      const words = await page.locator("[data-sample-word]").evaluateAll((els) => els.map((e) => e.dataset.sampleWord));
      assert.deepEqual(words, ["Browser", "sample", "four", "channels", "waveforms", "overlay"]);
      const channels = await page.locator("[data-sample-channel]").evaluateAll((els) => els.map((e) => e.dataset.sampleChannel));
      assert.deepEqual(channels, ["Alice", "Bob", "Casey", "Dana"]);
      // the sample audio is served beside the pages and lasts its five seconds
      const duration = await page.locator("[data-sample-audio]").evaluate(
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
