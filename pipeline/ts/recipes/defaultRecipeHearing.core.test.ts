// The default recipe on the real core over generated four-channel hearings, the speech service
// the fake one answering with the hearing's true words: the saved words are scored against the
// truth, in an even room and in rooms as uneven as real courtrooms.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, expect, it, vi } from "vitest";
import { describeWithCore, useCoreBridge } from "../../../ui/testing/coreBridge";
import { useFakeReplicate } from "../../../ui/testing/fakeReplicate";
import { generateHearing, type Room, runDefaultRecipe, scoreSavedWords } from "../../../ui/testing/generatedHearing";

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

  const atOneTable = (db: number, delayMs: number) => [
    { listener: 0, talker: 1, db, delayMs },
    { listener: 1, talker: 0, db, delayMs },
  ];
  const rooms: { name: string; room: Room }[] = [
    // a judge's gain set high all day: its bleed of the others is 10 dB louder too
    { name: "one microphone 10 dB hotter", room: { gainDb: [10, 0, 0, 0] } },
    // a vent's low roar on one microphone, louder than the bleed of the others
    { name: "a -40 dBFS rumble on one microphone", room: { tones: [undefined, { kind: "rumble", dbfs: -40 }] } },
    {
      name: "other room tone on each microphone",
      room: { tones: [{ kind: "rumble", dbfs: -40 }, { kind: "white", dbfs: -60 }, { kind: "brown", dbfs: -38 }, { kind: "hum", dbfs: -44 }] },
    },
    // two people a metre apart: curves that rise and fall together on the cleaned files, not on the recording
    { name: "two talkers at one table, heard -8 dB on each other's microphones 3 ms late", room: { crossTalk: atOneTable(-8, 3) } },
    { name: "recorded human voices, two at one table -12 dB 2 ms late", room: { recorded: true, crossTalk: atOneTable(-12, 2) } },
  ];
  it.each(rooms)("$name: at least 95 % outside overlaps on the talker's channel, each word by its channel's level", { timeout: 3_600_000 }, async ({ name, room }) => {
    const own = join(folder, name.replace(/[^a-z0-9]+/gi, "-"));
    mkdirSync(own);
    const hearing = await generateHearing(own, 4, 11, room);
    await fake().scriptPredictions([{ status: "succeeded", output: hearing.recognition }]);
    const run = await runDefaultRecipe(hearing.trmPath);
    expect(run.error).toBeUndefined();
    expect(run.speakerStrategy).toBe("channel_rms");
    const score = scoreSavedWords(run.words, hearing);
    expect(score.wordsKept).toBe(1);
    expect(score.rightChannelOutsideOverlaps).toBeGreaterThanOrEqual(0.95);
  });
});
