// Import to Ready of generated four-channel hearings of 10 and 60 minutes (ui/testing/generatedHearing.ts)
// through the default recipe on the real core, the fake speech service answering with the true
// words, against one bare ffmpeg pass splitting the same recording into four mono MP3s and a mix,
// measured in the same run: the preparation a recording needs before recognition, and all that
// follows it, should cost at most three such passes. Prints each step's time too, the slowest first.
// Needs the core's build folder (tavik-invoke and the fake service).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../testing/coreBridge";
import { useFakeReplicate } from "../testing/fakeReplicate";
import { generateHearing, runDefaultRecipe } from "../testing/generatedHearing";

const folder = mkdtempSync(join(tmpdir(), "tavik-ready-bench-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(() => {
  for (const level of ["log", "info", "warn", "debug"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

/** One ffmpeg pass writing the four channels and their mix as MP3, as a script would. */
function bareSplitMs(path: string): number {
  const out = mkdtempSync(join(folder, "bare-"));
  const graph = "[0:a]asplit=5[a][b][c][d][e];[a]pan=mono|c0=c0[c0];[b]pan=mono|c0=c1[c1];[c]pan=mono|c0=c2[c2];[d]pan=mono|c0=c3[c3];[e]pan=mono|c0=0.25*c0+0.25*c1+0.25*c2+0.25*c3[mix]";
  const outputs = ["c0", "c1", "c2", "c3", "mix"].flatMap((name) => ["-map", `[${name}]`, "-c:a", "libmp3lame", "-q:a", "2", join(out, `${name}.mp3`)]);
  const started = performance.now();
  execFileSync("ffmpeg", ["-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-filter_complex", graph, ...outputs]);
  const ms = performance.now() - started;
  rmSync(out, { recursive: true, force: true });
  return ms;
}

const seconds = (ms: number) => `${(ms / 1000).toFixed(1)} s`;

describeWithCore("import to Ready against one bare split", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("10 and 60 minutes through the default recipe", { timeout: 3 * 3_600_000 }, async () => {
    const lines = ["minutes | bare split | import to Ready | ratio (target ≤ 3) | slowest steps"];
    for (const minutes of (process.env.TAVIK_BENCH_MINUTES ?? "10,60").split(",").map(Number)) {
      const hearing = await generateHearing(folder, minutes);
      await fake().scriptPredictions([{ status: "succeeded", output: hearing.recognition }]);
      const bareMs = bareSplitMs(hearing.trmPath);
      const started = performance.now();
      const run = await runDefaultRecipe(hearing.trmPath);
      const readyMs = performance.now() - started;
      if (run.error) throw new Error(`${minutes} min: ${run.error}`);
      const slowest = Object.entries(run.stepMs)
        .sort((a, b) => b[1] - a[1])
        .slice(0, 5)
        .map(([step, ms]) => `${step} ${seconds(ms)}`)
        .join(", ");
      lines.push(`${minutes} | ${seconds(bareMs)} | ${seconds(readyMs)} | ${(readyMs / bareMs).toFixed(2)}x | ${slowest}`);
      rmSync(hearing.trmPath, { force: true });
    }
    console.error(`[bench] import to Ready against one bare split\n${lines.join("\n")}`);
  });
});
