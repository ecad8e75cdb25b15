// The default recipe on the real core over generated four-channel hearings of 5, 20 and 60
// minutes (ui/testing/generatedHearing.ts), then over 10-minute hearings in uneven rooms (a hot
// microphone, a rumble, other room tone on each microphone, two talkers at one table, recorded
// human voices), the fake speech service answering with the true words: the share of words kept,
// the share on the talker's channel outside and inside overlaps, the speaker strategy, and the
// channel volume analysis's time against one decode of the four channel files in the same run.
// Targets: every word kept; at least 95 % outside overlaps; the analysis within a few decodes.
// Needs the core's build folder (tavik-invoke and the fake service). TAVIK_BENCH_MINUTES picks
// the even hearings' lengths ("" for none), TAVIK_BENCH_ROOM_MINUTES the rooms' (10).
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../testing/coreBridge";
import { useFakeReplicate } from "../testing/fakeReplicate";
import { generateHearing, type Room, runDefaultRecipe, scoreSavedWords } from "../testing/generatedHearing";

const folder = mkdtempSync(join(tmpdir(), "tavik-hearing-bench-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(() => {
  for (const level of ["log", "info", "warn", "debug"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

/** One decode of each file, one after another. */
function decodeMs(paths: readonly string[]): number {
  const started = performance.now();
  for (const path of paths) execFileSync("ffmpeg", ["-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f", "null", "-"]);
  return performance.now() - started;
}

const percent = (share: number) => `${(share * 100).toFixed(1)} %`;
const atOneTable = (db: number, delayMs: number) => [
  { listener: 0, talker: 1, db, delayMs },
  { listener: 1, talker: 0, db, delayMs },
];
const ROOMS: { name: string; room: Room }[] = [
  { name: "even", room: {} },
  { name: "one microphone +10 dB", room: { gainDb: [10, 0, 0, 0] } },
  { name: "-40 dBFS rumble on one microphone", room: { tones: [undefined, { kind: "rumble", dbfs: -40 }] } },
  { name: "room tone per microphone", room: { tones: [{ kind: "rumble", dbfs: -40 }, { kind: "white", dbfs: -60 }, { kind: "brown", dbfs: -38 }, { kind: "hum", dbfs: -44 }] } },
  { name: "two at one table, -8 dB both ways, 3 ms", room: { crossTalk: atOneTable(-8, 3) } },
  { name: "recorded voices, -12 dB cross-talk, 2 ms", room: { recorded: true, crossTalk: atOneTable(-12, 2) } },
];

describeWithCore("speakers of generated hearings", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("even hearings of 5, 20 and 60 minutes, then 10 minutes in uneven rooms", { timeout: 3 * 3_600_000 }, async () => {
    const lines = ["hearing | minutes | words | kept | right outside overlaps | right inside | strategy | volume step | one decode | ratio"];
    const hearings = [
      ...(process.env.TAVIK_BENCH_MINUTES ?? "5,20,60").split(",").filter((m) => m !== "").map((m) => ({ name: "even", minutes: Number(m), room: {} as Room })),
      ...ROOMS.map(({ name, room }) => ({ name, minutes: Number(process.env.TAVIK_BENCH_ROOM_MINUTES ?? 10), room })),
    ];
    for (const [i, { name, minutes, room }] of hearings.entries()) {
      const own = join(folder, String(i));
      mkdirSync(own);
      const hearing = await generateHearing(own, minutes, 7, room);
      await fake().scriptPredictions([{ status: "succeeded", output: hearing.recognition }]);
      const run = await runDefaultRecipe(hearing.trmPath);
      if (run.error) throw new Error(`${name}, ${minutes} min: ${run.error}`);
      const score = scoreSavedWords(run.words, hearing);
      const volumeMs = run.stepMs["channel-volume-analysis"] ?? 0;
      const baselineMs = decodeMs(run.channelPaths);
      lines.push(
        `${name} | ${minutes} | ${score.words} | ${percent(score.wordsKept)} | ${percent(score.rightChannelOutsideOverlaps)} | ${percent(score.rightChannelInsideOverlaps)} | ` +
          `${String(run.speakerStrategy)} | ${(volumeMs / 1000).toFixed(1)} s | ${(baselineMs / 1000).toFixed(1)} s | ${(volumeMs / baselineMs).toFixed(2)}x`,
      );
      rmSync(own, { recursive: true, force: true });
    }
    console.error(`[bench] default recipe over generated hearings\n${lines.join("\n")}`);
  });
});
