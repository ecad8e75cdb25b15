// The editor's playback in headless Chromium with the fake bridge: the arrow keys move the playhead
// once per press, by the waveform's step while it has the focus and by the page's elsewhere; the
// highlighted word is, in every frame, the word under the time that frame read; a single-file
// court recording is heard through its per-channel routing alone, also after the audio address
// changes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, rangeReply, START_REPLIES, silentWav, startBrowser, WAIT_MS, withEditor } from "./harness.mjs";

const shared = { browser: undefined };
const recording = silentWav(40);
before(async () => {
  shared.browser = await startBrowser();
  // every page plays the 40 s recording, served with byte ranges so the element can seek in it
  await shared.browser.context.route("http://127.0.0.1:17620/files?**", (route) => route.fulfill(rangeReply(route.request().headers().range, recording)));
});
after(() => shared.browser?.stop());
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "A" },
  { start: 30, end: 30.4, word: "morning", speaker: "A" },
]);
const replies = (id) => ({
  ...START_REPLIES,
  ...EDITOR_OPEN_REPLIES,
  $transcripts: { [id]: { id, filename: "hearing.wav", fileUrl: "/rec/hearing.wav", status: "COMPLETED", duration: 40, rawJson: words } },
});

/** The element cancels its range requests as it seeks: those are no failures of the page. */
function dropCancelledAudioRequests(errors) {
  const kept = errors.filter((e) => !e.startsWith("request failed: http://127.0.0.1:17620/files?"));
  errors.splice(0, errors.length, ...kept);
}

const mainTime = (page) => page.evaluate(() => document.querySelector("[data-main-audio]").currentTime);
/** Presses `key` and waits until the element has left `from` and finished seeking; answers where it is. */
async function pressAndSettle(page, key, from) {
  await page.keyboard.press(key);
  await page.waitForFunction((t) => {
    const audio = document.querySelector("[data-main-audio]");
    return Math.abs(audio.currentTime - t) > 0.05 && !audio.seeking;
  }, from, { timeout: WAIT_MS });
  return mainTime(page);
}

describe("arrow keys", { concurrency: true }, () => {
  it("on the focused waveform an arrow moves 5 s, once; elsewhere the page's 2 s", () =>
    withEditor(shared.browser, "keys", replies("keys"), async ({ page, errors }) => {
      await page.locator("[data-main-audio]").evaluate((a) => new Promise((r) => (a.readyState >= 1 ? r() : a.addEventListener("loadedmetadata", r))));
      const waveform = page.getByRole("slider", { name: "Waveform seek" });
      await waveform.waitFor({ timeout: WAIT_MS });
      await waveform.focus();
      const right = await pressAndSettle(page, "ArrowRight", 0);
      assert.ok(Math.abs(right - 5) < 0.05, `one press on the waveform moved to ${right} s`);
      const left = await pressAndSettle(page, "ArrowLeft", right);
      assert.ok(Math.abs(left) < 0.05, `and back to ${left} s`);
      // away from the waveform the page's own step holds
      await page.evaluate(() => document.activeElement?.blur());
      const page2 = await pressAndSettle(page, "ArrowRight", left);
      assert.ok(Math.abs(page2 - 2) < 0.05, `the page's arrow moved to ${page2} s`);
      dropCancelledAudioRequests(errors);
    }));
});

describe("the word highlight during play", () => {
  // words of 0.45 s every 0.5 s from 1 s, a new speaker every ten words: the highlight crosses rows
  const spoken = Array.from({ length: 60 }, (_, i) => ({ word: `w${i}`, start: 1 + i * 0.5, end: 1.45 + i * 0.5, speaker: Math.floor(i / 10) % 2 ? "Witness" : "Counsel" }));

  it("is in every frame the word under the time the page read in that frame", () =>
    withEditor(shared.browser, "lit", { ...replies("lit"), $transcripts: { lit: { ...replies("lit").$transcripts.lit, id: "lit", rawJson: JSON.stringify(spoken) } } }, async ({ page, errors }) => {
      await page.locator('[data-proofreader-global-word-idx="0"]').waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.readyState >= 1, null, { timeout: WAIT_MS });
      // the element plays for real, on the test's clock: each frame moves it 0.07 s on, however
      // far apart a busy machine's frames come
      await page.evaluate(() => {
        const audio = document.querySelector("[data-main-audio]");
        let time = 0.9;
        Object.defineProperty(audio, "currentTime", { configurable: true, get: () => time, set: (t) => void (time = t) });
        const frame = () => {
          if (!audio.paused) time += 0.07;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
      await page.locator("[data-play-pause]").click();
      await page.waitForFunction(() => !document.querySelector("[data-main-audio]").paused, null, { timeout: WAIT_MS });
      // a frame callback after the transport's, which reads the clock in the same frame: what the
      // page shows at its end is what this frame paints
      const frames = await page.evaluate(
        (starts) =>
          new Promise((resolve) => {
            const audio = document.querySelector("[data-main-audio]");
            const seen = [];
            const look = () => {
              const t = audio.currentTime;
              const lit = [...document.querySelectorAll('[data-proofreader-active-word="1"]')].map((e) => Number(e.dataset.proofreaderGlobalWordIdx));
              seen.push({ t: Math.round(t * 1000) / 1000, lit, heard: starts.findLastIndex((s) => s <= t) });
              if (t < 26) requestAnimationFrame(look);
              else resolve(seen);
            };
            requestAnimationFrame(look);
          }),
        spoken.map((w) => w.start),
      );
      await page.locator("[data-play-pause]").click();
      const behind = frames.filter((f) => f.heard >= 0 && !(f.lit.length === 1 && f.lit[0] === f.heard));
      assert.ok(frames.length > 100, `${frames.length} frames`);
      assert.deepEqual(behind, []);
      dropCancelledAudioRequests(errors);
    }));
});

/**
 * In the page, before it runs: keeps track of what each media element's source node feeds, so a
 * case can ask whether the element is heard directly besides its channel routing.
 */
function watchMediaSourceRouting() {
  const feeds = new Map(); // source node → Set of destination kinds
  const kind = (node) => (node instanceof AudioDestinationNode ? "output" : node instanceof ChannelSplitterNode ? "splitter" : "other");
  const connect = AudioNode.prototype.connect;
  const disconnect = AudioNode.prototype.disconnect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (this instanceof MediaElementAudioSourceNode) {
      if (!feeds.has(this)) feeds.set(this, new Map());
      const counts = feeds.get(this);
      counts.set(kind(target), (counts.get(kind(target)) ?? 0) + 1);
    }
    return connect.call(this, target, ...rest);
  };
  AudioNode.prototype.disconnect = function (target, ...rest) {
    if (this instanceof MediaElementAudioSourceNode && feeds.has(this)) {
      const counts = feeds.get(this);
      if (target === undefined) counts.clear();
      else if (counts.get(kind(target))) counts.set(kind(target), counts.get(kind(target)) - 1);
    }
    return disconnect.call(this, target, ...rest);
  };
  globalThis.__mediaSourceFeeds = () => [...feeds.values()].map((counts) => Object.fromEntries([...counts].filter(([, n]) => n > 0)));
}

describe("a single-file court recording", () => {
  it("is heard through its channel routing alone, also once the audio address changes", async () => {
    const replyFor = (id) => ({
      ...replies(id),
      $transcripts: {
        [id]: { id, filename: "court.trm", fileUrl: "/rec/court.trm", status: "COMPLETED", duration: 40, rawJson: words, channelFiles: JSON.stringify({ allMixPath: "/rec/court.trm" }), tavikDocumentPath: "/rec/court.tavik" },
      },
      ffprobe_audio: { ok: true, value: { streams: [{ codec_type: "audio", channels: 4 }] } },
      // the package's copy of the recording takes over once the page has settled: a new address
      ensure_tavik_package_playback: { ok: true, value: { primaryPath: "/pkg/court.wav", channelFilesJson: JSON.stringify({ allMixPath: "/pkg/court.wav" }) } },
    });
    const opened = await shared.browser.openPage("/zevuzoreduz/court", replyFor("court"), { init: watchMediaSourceRouting });
    const { page, errors } = opened;
    try {
      await page.locator('[data-editor-page="court"]').waitFor({ timeout: WAIT_MS });
      await page.locator('[data-multichannel-engine="single"]').waitFor({ state: "attached", timeout: WAIT_MS });
      await page.waitForFunction(() => document.querySelector("[data-main-audio]").src.includes("%2Fpkg%2Fcourt.wav"), null, { timeout: WAIT_MS });
      await page.waitForFunction(() => globalThis.__mediaSourceFeeds().some((f) => f.splitter > 0), null, { timeout: WAIT_MS });
      // the channel gains (and mutes) are all there is: no direct path to the output beside them
      assert.deepEqual(await page.evaluate(() => globalThis.__mediaSourceFeeds()), [{ splitter: 1 }]);
      dropCancelledAudioRequests(errors);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
