// The default recipe on the real core over a generated 20-minute four-channel hearing, the
// speech service the fake one answering with the hearing's true words: the saved words are
// scored against the truth.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, expect, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../../../ui/testing/coreBridge";
import { useFakeReplicate } from "../../../ui/testing/fakeReplicate";
import { generateHearing, runDefaultRecipe, scoreSavedWords } from "../../../ui/testing/generatedHearing";

const folder = mkdtempSync(join(tmpdir(), "tavik-hearing-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(() => {
  for (const level of ["log", "info", "warn", "debug"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describeWithCore("the default recipe over a generated hearing", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("twenty minutes of four talkers: every word kept, and at least 95 % outside overlaps on its talker's channel", { timeout: 3_600_000 }, async () => {
    const hearing = await generateHearing(folder, 20);
    await fake().scriptPredictions([{ status: "succeeded", output: hearing.recognition }]);
    const { error, words } = await runDefaultRecipe(hearing.trmPath);
    expect(error).toBeUndefined();
    const score = scoreSavedWords(words, hearing);
    expect(score.wordsKept).toBe(1);
    expect(score.rightChannelOutsideOverlaps).toBeGreaterThanOrEqual(0.95);
  });
});
