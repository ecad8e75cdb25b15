// The opening anchors panel in headless Chromium with the fake bridge: it greets a transcript
// with words, covers the page and hides the side panel; Continue names only the first talker's
// words; a refused words save keeps it open with neither key stored; Skip and Continue store both keys and close it; a Play's solo stored with the
// channel list is given back by a Skip on a later visit.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, fakeCalls, SHOWN_WORDS, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, speaker = "SPEAKER_00") => ({ word: text, start, end: start + 0.4, speaker, punctuation: "", isFiller: false, isCorrected: false });

/** A completed single-channel transcript `id` whose opening anchors were never confirmed; the words save answers `save`. */
function greetingReplies(id, save = ok()) {
  const words = [word("All", 1), word("rise.", 1.5), word("Thank", 3, "SPEAKER_01"), word("you.", 3.5, "SPEAKER_01")];
  const row = { id, filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", duration: 30, rawJson: JSON.stringify(words), notesJson: '{"textImport":{"vadMethod":"silero"}}' };
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $openingAnchors: true,
    get_transcript_for_editor: ok(row),
    get_transcript: ok(row),
    probe_forced_aligner: ok(false),
    update_transcript_data: save,
    update_transcript_channel_config: ok(),
  };
}

const panel = (page) => page.locator("[data-opening-anchors-panel]");
const keys = (page, id) => page.evaluate((i) => [localStorage.getItem(`tavik_opening_anchor_${i}`), localStorage.getItem(`tavik_gate_ch_${i}`)], id);

/** Names the one card's speaker and ticks "Sounds right". */
async function confirmCard(page) {
  const card = panel(page).locator('[data-opening-anchor-card="mix"]');
  await card.locator("[data-anchor-speaker]").fill("Magistrate");
  await card.getByLabel("Sounds right").check();
}

describe("the opening anchors panel", { concurrency: true }, () => {
  it("a rejected words save leaves the opening-anchor panel open and stores neither key", () =>
    withPageOn(shared.browser, "/zevuzoreduz/anchors-refused", greetingReplies("anchors-refused", { ok: false, error: "disk full" }), async ({ page }) => {
      await panel(page).waitFor({ timeout: WAIT_MS });
      // the page is covered and the side panel hidden while it greets
      assert.equal(await page.locator("[data-opening-anchors-backdrop]").count(), 1);
      assert.equal(await page.locator("[data-proofreader-tools-sidebar]").isVisible(), false);
      assert.equal(await panel(page).locator("[data-opening-anchor-card]").count(), 1);
      const proceed = panel(page).getByRole("button", { name: "Continue proofreading" });
      assert.equal(await proceed.isDisabled(), true);
      await confirmCard(page);
      await proceed.click();
      await waitForCall(page, "update_transcript_data");
      await proceed.waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => !document.querySelector("[data-opening-anchors-panel] button[disabled]"), null, { timeout: WAIT_MS });
      assert.equal(await panel(page).count(), 1);
      assert.deepEqual(await keys(page, "anchors-refused"), [null, null]);
      const notes = (await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args.notesJson ?? "");
      assert.ok(notes.every((n) => !n.includes("openingAnchors")), JSON.stringify(notes));
    }));

  it("Continue stores the anchors in the notes, names the speaker, verifies the anchor words and stores both keys", () =>
    withPageOn(shared.browser, "/zevuzoreduz/anchors-continue", greetingReplies("anchors-continue"), async ({ page }) => {
      await panel(page).waitFor({ timeout: WAIT_MS });
      await confirmCard(page);
      await panel(page).getByRole("button", { name: "Continue proofreading" }).click();
      await panel(page).waitFor({ state: "detached", timeout: WAIT_MS });
      assert.deepEqual(await keys(page, "anchors-continue"), ["1", "1"]);
      assert.equal(await page.locator("[data-proofreader-tools-sidebar]").isVisible(), true);
      const notes = JSON.parse((await fakeCalls(page, "update_transcript_review_metadata")).map((c) => c.args.notesJson).filter(Boolean).at(-1));
      assert.deepEqual(notes.textImport, { vadMethod: "silero" });
      // the card holds the first talker's words only: the next speaker's "Thank you." keeps its name
      assert.deepEqual(notes.openingAnchors.anchors.map((a) => [a.channelIndex, a.phrase, a.wordIndices, a.source]), [[null, "All rise.", [0, 1], "user-edited"]]);
      const stored = JSON.parse((await fakeCalls(page, "update_transcript_data")).at(-1).args.rawJson);
      assert.deepEqual(stored.map((w) => [w.speaker, w.verified, w.confirmedAs]), [...Array(2).fill(["Magistrate", true, "manual"]), ...Array(2).fill(["SPEAKER_01", undefined, undefined])]);
    }));

  it("a two-channel recording gets a card per channel, each name seeded from the channel's main speaker", () => {
    const replies = greetingReplies("anchors-channels");
    const words = [{ ...word("Good", 1, "Judge Smith"), channel: 0 }, { ...word("morning.", 1.5, "Judge Smith"), channel: 0 }, { ...word("Thanks.", 4, "Ms Lee"), channel: 1 }];
    const row = { ...replies.get_transcript.value, rawJson: JSON.stringify(words), channelFiles: JSON.stringify({ allMixPath: "/rec/mix.flac", channelPaths: ["/rec/c1.flac", "/rec/c2.flac"] }) };
    Object.assign(replies, { get_transcript_for_editor: ok(row), get_transcript: ok(row), compute_and_save_all_channel_peaks: ok({}) });
    return withPageOn(shared.browser, "/zevuzoreduz/anchors-channels", replies, async ({ page }) => {
      await panel(page).locator('[data-opening-anchor-card="ch-1"]').waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await panel(page).locator("[data-anchor-speaker]").evaluateAll((els) => els.map((e) => e.value)), ["Judge Smith", "Ms Lee"]);
      assert.deepEqual(await panel(page).locator("[data-anchor-phrase]").evaluateAll((els) => els.map((e) => e.value)), ["Good morning.", "Thanks."]);
    });
  });

  it("Play's solo outlives the visit: back on the page, Skip gives back the enablement from before the first Play", () => {
    const words = [{ ...word("Good", 1, "Judge Smith"), channel: 0 }, { ...word("morning.", 1.5, "Judge Smith"), channel: 0 }, { ...word("Thanks.", 4, "Ms Lee"), channel: 1 }];
    const channel = (index) => ({ index, label: `Channel ${index + 1}`, path: `/rec/c${index + 1}.flac`, enabled: true, volume: 1 });
    const row = {
      id: "anchors-solo", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", duration: 30, rawJson: JSON.stringify(words),
      channelFiles: JSON.stringify({ allMixPath: "/rec/mix.flac", channelPaths: ["/rec/c1.flac", "/rec/c2.flac"] }),
      channelConfig: JSON.stringify([channel(0), channel(1)]),
    };
    const replies = {
      ...START_REPLIES, ...EDITOR_OPEN_REPLIES, $openingAnchors: true, $transcripts: { [row.id]: row },
      get_transcript_heavy_blobs: ok({}), probe_forced_aligner: ok(false), update_transcript_data: ok(), update_transcript_channel_config: ok(),
      compute_and_save_all_channel_peaks: ok({}),
    };
    const stored = (page) => page.evaluate(() => globalThis.__tavikFakeBridge.rows["anchors-solo"]);
    const enabledStored = async (page) => JSON.parse((await stored(page)).channelConfig).map((c) => c.enabled);
    const go = (page, path) => page.evaluate((p) => {
      history.pushState(null, "", p);
      dispatchEvent(new PopStateEvent("popstate"));
    }, path);
    return withPageOn(shared.browser, "/zevuzoreduz/anchors-solo", replies, async ({ page }) => {
      await panel(page).locator('[data-opening-anchor-card="ch-1"]').waitFor({ timeout: WAIT_MS });
      await panel(page).locator('[data-opening-anchor-card="ch-1"]').getByRole("button", { name: "Play", exact: true }).click();
      // the solo is stored with the channel list, and what it replaced with the anchors' notes
      await page.waitForFunction(() => {
        const r = globalThis.__tavikFakeBridge.rows["anchors-solo"];
        return JSON.parse(r.channelConfig).map((c) => c.enabled).join() === "false,true" && (r.notesJson ?? "").includes("EnablementBeforePlay");
      }, null, { timeout: WAIT_MS });
      await go(page, "/zevuzoreduz");
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await go(page, "/zevuzoreduz/anchors-solo");
      await panel(page).locator('[data-opening-anchor-card="ch-1"]').waitFor({ timeout: WAIT_MS });
      await panel(page).getByRole("button", { name: "Skip for now" }).click();
      await page.waitForFunction(() => JSON.parse(globalThis.__tavikFakeBridge.rows["anchors-solo"].channelConfig).every((c) => c.enabled), null, { timeout: WAIT_MS });
      assert.deepEqual(await enabledStored(page), [true, true]);
      // nothing is left to give back
      await page.waitForFunction(() => !(globalThis.__tavikFakeBridge.rows["anchors-solo"].notesJson ?? "").includes("EnablementBeforePlay"), null, { timeout: WAIT_MS });
    });
  });

  it("Skip stores both keys and closes it for good", () =>
    withPageOn(shared.browser, "/zevuzoreduz/anchors-skip", greetingReplies("anchors-skip"), async ({ page }) => {
      await panel(page).waitFor({ timeout: WAIT_MS });
      await panel(page).getByRole("button", { name: "Skip for now" }).click();
      assert.equal(await panel(page).count(), 0);
      assert.deepEqual(await keys(page, "anchors-skip"), ["1", "1"]);
      await page.reload();
      await page.locator(SHOWN_WORDS).first().waitFor({ timeout: WAIT_MS });
      assert.equal(await panel(page).count(), 0);
      assert.equal(await fakeCalls(page, "update_transcript_data").then((c) => c.length), 0);
    }));
});
