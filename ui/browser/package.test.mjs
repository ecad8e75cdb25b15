// The offline player page of a real package: the core (tavik-invoke, from BUILD_DIR) writes the
// package of a generated recording under a temporary HOME; the package is unzipped and its player
// page opened from disk, as the package's launchers and README open it, in a browser that keeps
// its rules for pages from disk. It plays the audio with the transcript's subtitles. A second
// package holds words shaped to break out of their cue: each must show as exactly its own text.
// browser tier: alone (its cue checks follow the package's audio playing in real time)
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { WAIT_MS } from "./harness.mjs";

const buildDir = process.env.BUILD_DIR;
const WORDS = [
  { word: "Good", start: 0.2, end: 0.6, speaker: "A" },
  { word: "morning", start: 0.7, end: 1.2, speaker: "A" },
  { word: "Your", start: 1.6, end: 1.9, speaker: "B" },
  { word: "Honour", start: 2.0, end: 2.5, speaker: "B" },
];
// One speaker each, so each word is one cue, shown on one line with its line breaks as spaces.
const HOSTILE = [
  {
    why: "a blank line and a timing line would start a nine-minute cue of their own",
    word: { word: "Objection\n\n00:00:01.000 --> 00:09:00.000\nspoofed", start: 0.2, end: 0.5, speaker: "A" },
    shown: "A: Objection  00:00:01.000 --> 00:09:00.000 spoofed",
  },
  {
    why: "a line separator in the speaker would empty the cue",
    word: { word: "sustained", start: 0.6, end: 0.9, speaker: "Clerk\u2028Lee" },
    shown: "Clerk Lee: sustained",
  },
  { why: "an arrow would end the cue's text", word: { word: "a --> b", start: 1.0, end: 1.3, speaker: "B" }, shown: "B: a --> b" },
  {
    why: "tags and references are words, not markup",
    word: { word: "<b>bold</b> &amp; <c.x>x", start: 1.4, end: 1.7, speaker: "C" },
    shown: "C: <b>bold</b> &amp; <c.x>x",
  },
];

let home;
let unpacked;
let browser;

function run(program, args, env) {
  const r = spawnSync(program, args, { encoding: "utf8", env: { ...process.env, ...env } });
  assert.equal(r.status, 0, `${program} ${args[0]}: ${r.stdout}${r.stderr}`);
  return r.stdout;
}

before(async () => {
  if (!buildDir) return;
  home = mkdtempSync(join(tmpdir(), "tavik-package-"));
  const env = { HOME: home, XDG_DATA_HOME: join(home, ".local/share"), XDG_CONFIG_HOME: join(home, ".config") };
  const invoke = (name, args) => JSON.parse(run(join(buildDir, "core/tavik-invoke"), [name, JSON.stringify(args)], env));
  mkdirSync(join(home, "recordings"));
  // The package of a transcript of a generated recording with `words`, unzipped into `into`.
  const unpackedPackage = (name, words, into) => {
    const recording = join(home, `recordings/${name}.mp3`);
    run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=3", recording], env);
    const id = invoke("process_audio_files", { request: { files: [recording], metadata: { knownSpeakers: [] } } });
    invoke("update_transcript_data", { id, fullText: words.map((w) => w.word).join(" "), rawJson: JSON.stringify(words) });
    const packagePath = invoke("sync_tavik_document", { transcriptId: id });
    run("unzip", ["-q", packagePath, "-d", into], env);
  };
  unpacked = join(home, "unpacked");
  unpackedPackage("hearing", WORDS, unpacked);
  unpackedPackage("hostile", HOSTILE.map((c) => c.word), join(unpacked, "hostile"));
  // Only what headless Chromium needs to run here as root: nothing that widens what a page from
  // disk may load.
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox"],
  });
});

// The player page of the unpacked package at `path`, opened by its file address; what the page
// reports as refused or failed ends the test.
async function withPlayerFromDisk(path, body) {
  const page = await browser.newPage();
  const refusals = [];
  page.on("pageerror", (error) => refusals.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") refusals.push(message.text());
  });
  page.on("requestfailed", (request) => refusals.push(`request failed: ${request.url()}`));
  try {
    await page.goto(pathToFileURL(join(unpacked, path)).href);
    await body({ page });
    assert.deepEqual(refusals, []);
  } finally {
    await page.close();
  }
}

// The player's audio and subtitle track once both are loaded: the audio's length and each cue's
// times, its text as written and the text it shows (read as cue markup).
async function loadedPlayer(page) {
  return page.locator("audio").evaluate(
    (audio, waitMs) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`not ready: readyState ${audio.readyState}`)), waitMs);
        const track = audio.querySelector("track");
        const check = () => {
          if (audio.readyState < 3 || track.readyState !== 2) return;
          clearTimeout(timer);
          const cues = [...track.track.cues].map((cue) => ({
            start: cue.startTime,
            end: cue.endTime,
            text: cue.text,
            shown: cue.getCueAsHTML().textContent,
          }));
          resolve({ duration: audio.duration, cues });
        };
        audio.addEventListener("canplay", check);
        track.addEventListener("load", check);
        audio.addEventListener("error", () => reject(new Error(`audio error ${audio.error?.code}`)));
        track.addEventListener("error", () => reject(new Error("subtitle track failed to load")));
        check();
      }),
    WAIT_MS,
  );
}

after(async () => {
  await browser?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

describe("package player page", { skip: buildDir ? false : "BUILD_DIR is not set: no core to write a package" }, () => {
  it("views/player.html plays the package audio with a loaded subtitle track that has cues", () =>
    withPlayerFromDisk("views/player.html", async ({ page }) => {
      const state = await loadedPlayer(page);
      assert.ok(Math.abs(state.duration - 3) < 0.2, `the recording lasts ${state.duration} s`);
      assert.ok(state.cues.length > 0, "the track has cues");
      assert.match(state.cues[0].text, /Good morning/);
    }));

  it("the page shows the cue of the moment beside the audio, as text, from the track alone", () =>
    withPlayerFromDisk("views/player.html", async ({ page }) => {
      await loadedPlayer(page);
      await page.locator("audio").evaluate((audio) => {
        audio.muted = true;
        void audio.play();
      });
      for (const text of ["A: Good morning", "", "B: Your Honour"]) {
        await page.waitForFunction((want) => document.getElementById("cue")?.textContent === want, text, { timeout: WAIT_MS });
      }
    }));

  it("a cue's markup shows as its text in the page's own display", () =>
    withPlayerFromDisk("hostile/views/player.html", async ({ page }) => {
      await loadedPlayer(page);
      await page.locator("audio").evaluate((audio) => {
        audio.muted = true;
        void audio.play();
      });
      await page.waitForFunction((want) => document.getElementById("cue")?.textContent === want, HOSTILE[3].shown, { timeout: WAIT_MS });
      assert.equal(await page.locator("#cue b").count(), 0, "no element made from a word");
    }));

  it("every hostile word shows as exactly its own text, in its own cue, on one line", () =>
    withPlayerFromDisk("hostile/views/player.html", async ({ page }) => {
      const { cues } = await loadedPlayer(page);
      assert.equal(cues.length, HOSTILE.length, `one cue a word: ${JSON.stringify(cues)}`);
      HOSTILE.forEach(({ why, word, shown }, i) => {
        assert.equal(cues[i].shown, shown, why);
        assert.doesNotMatch(cues[i].text, /[\r\n\u2028\u2029]/, `${why}: one line`);
        assert.deepEqual([cues[i].start, cues[i].end], [word.start, word.end], `${why}: the word's own times`);
      });
    }));
});
