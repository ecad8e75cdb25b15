// The offline player page of a real package: the core (tavik-invoke, from BUILD_DIR) writes the
// package of a generated recording under a temporary HOME; the package is unzipped and served on
// the loopback, and its player page plays the audio with the transcript's subtitles.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startBrowser, WAIT_MS } from "./harness.mjs";

const buildDir = process.env.BUILD_DIR;
const WORDS = [
  { word: "Good", start: 0.2, end: 0.6, speaker: "A" },
  { word: "morning", start: 0.7, end: 1.2, speaker: "A" },
  { word: "Your", start: 1.6, end: 1.9, speaker: "B" },
  { word: "Honour", start: 2.0, end: 2.5, speaker: "B" },
];

let home;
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
  const recording = join(home, "recordings/hearing.mp3");
  run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=3", recording], env);
  const id = invoke("process_audio_files", { request: { files: [recording], metadata: { knownSpeakers: [] } } });
  invoke("update_transcript_data", { id, fullText: WORDS.map((w) => w.word).join(" "), rawJson: JSON.stringify(WORDS) });
  const packagePath = invoke("sync_tavik_document", { transcriptId: id });
  const unpacked = join(home, "unpacked");
  run("unzip", ["-q", packagePath, "-d", unpacked], env);
  browser = await startBrowser(unpacked);
});

after(async () => {
  await browser?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

describe("package player page", { skip: buildDir ? false : "BUILD_DIR is not set: no core to write a package" }, () => {
  it("views/player.html plays the package audio with a loaded subtitle track that has cues", async () => {
    const { page, errors } = await browser.openPage("/views/player.html");
    try {
      const state = await page.locator("audio").evaluate(
        (audio, waitMs) =>
          new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`not ready: readyState ${audio.readyState}`)), waitMs);
            const track = audio.querySelector("track");
            const check = () => {
              if (audio.readyState < 3 || track.readyState !== 2) return;
              clearTimeout(timer);
              resolve({ duration: audio.duration, cues: track.track.cues.length, first: track.track.cues[0].text });
            };
            audio.addEventListener("canplay", check);
            track.addEventListener("load", check);
            audio.addEventListener("error", () => reject(new Error(`audio error ${audio.error?.code}`)));
            track.addEventListener("error", () => reject(new Error("subtitle track failed to load")));
            check();
          }),
        WAIT_MS,
      );
      assert.ok(Math.abs(state.duration - 3) < 0.2, `the recording lasts ${state.duration} s`);
      assert.ok(state.cues > 0, "the track has cues");
      assert.match(state.first, /Good morning/);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
