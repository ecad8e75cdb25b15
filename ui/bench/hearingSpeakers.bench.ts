// The default recipe on the real core over generated four-channel hearings of 5, 20 and 60
// minutes (ui/testing/generatedHearing.ts), the fake speech service answering with the true words:
// the share of words kept, the share on the talker's channel outside and inside overlaps, and the
// channel volume analysis's time against one decode of the four channel files in the same run.
// Targets: every word kept; at least 95 % outside overlaps; the analysis within a few decodes.
// Needs the core's build folder (tavik-invoke and the fake service).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../testing/coreBridge";
import { useFakeReplicate } from "../testing/fakeReplicate";
import { generateHearing, runDefaultRecipe, scoreSavedWords } from "../testing/generatedHearing";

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

describeWithCore("speakers of generated hearings", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("5, 20 and 60 minutes through the default recipe", { timeout: 3 * 3_600_000 }, async () => {
    const lines = ["minutes | words | kept | right outside overlaps | right inside | volume step | one decode | ratio"];
    for (const minutes of [5, 20, 60]) {
      const hearing = await generateHearing(folder, minutes);
      await fake().scriptPredictions([{ status: "succeeded", output: hearing.recognition }]);
      const run = await runDefaultRecipe(hearing.trmPath);
      if (run.error) throw new Error(`${minutes} min: ${run.error}`);
      const score = scoreSavedWords(run.words, hearing);
      const volumeMs = run.stepMs["channel-volume-analysis"] ?? 0;
      const baselineMs = decodeMs(run.channelPaths);
      lines.push(
        `${minutes} | ${score.words} | ${percent(score.wordsKept)} | ${percent(score.rightChannelOutsideOverlaps)} | ${percent(score.rightChannelInsideOverlaps)} | ` +
          `${(volumeMs / 1000).toFixed(1)} s | ${(baselineMs / 1000).toFixed(1)} s | ${(volumeMs / baselineMs).toFixed(2)}x`,
      );
      rmSync(hearing.trmPath, { force: true });
    }
    console.error(`[bench] default recipe over generated hearings\n${lines.join("\n")}`);
  });
});
