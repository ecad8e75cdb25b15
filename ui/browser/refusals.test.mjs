// Where an editor tool's command is refused, headless Chromium with the fake bridge: the core
// refuses with its own text (a plain string, as the shell hands it over), and the tool shows that
// text, not a generic "failed".
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, openToolsSection, selectWordElements, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, speaker = "A") => ({ word: text, start, end: start + 0.4, speaker, punctuation: "", isFiller: false, isCorrected: false });
const spoken = [word("All", 1), word("rise.", 1.5), word("Thank", 3, "B"), word("you.", 3.5, "B")];

/** The editor of a completed transcript `id` (`row` joins it), with `refused` refusing `text`. */
function replies(id, row, refused, text) {
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $transcripts: { [id]: { id, filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", duration: 30, rawJson: JSON.stringify(spoken), ...row } },
    detect_first_speech_start: ok({ first_speech_start: 0.5, scan_duration_sec: 30 }),
    probe_forced_aligner: ok(false),
    update_transcript_data: ok(),
    update_transcript_channel_config: ok(),
    update_transcript_case_metadata: ok(),
    [refused]: { ok: false, error: text },
  };
}

const CASES = [
  {
    id: "realign",
    tool: "the realign tool",
    refused: "extract_audio_segment",
    error: "[data-realign-error]",
    async run(page) {
      const tool = page.locator("[data-realign-selection-tool]");
      await tool.getByRole("button", { name: "Align selection" }).click();
      await selectWordElements(page, 0, 3);
      await page.waitForFunction(() => document.querySelector("[data-realign-selection]")?.textContent.includes("All rise. Thank you."), null, { timeout: WAIT_MS });
      await tool.getByRole("button", { name: "Realign to playhead" }).click();
    },
  },
  {
    id: "alternate",
    tool: "the alternate-slice card of the opening anchors",
    refused: "extract_audio_segment",
    error: "[data-anchor-alternate-error]",
    replies: { $openingAnchors: true },
    async run(page) {
      const card = page.locator('[data-opening-anchors-panel] [data-opening-anchor-card="mix"]');
      await card.getByRole("button", { name: "Doesn't match" }).click();
      await card.getByRole("button", { name: "Transcribe slice & update anchor" }).click();
    },
  },
  {
    id: "entities",
    tool: "the known-entity marks",
    refused: "update_transcript_case_metadata",
    row: { caseMetadata: JSON.stringify({ knownSpeakers: ["B"] }) },
    error: "[data-known-entities-error]",
    async run(page) {
      await openToolsSection(page, "knownEntities");
      await page.locator("[data-known-entities]").getByRole("button", { name: "Mark B as correct" }).click();
    },
  },
];

describe("a refused command shows the core's text", { concurrency: true }, () => {
  for (const c of CASES) {
    it(`in ${c.tool} (${c.refused} refused)`, () => {
      const text = `${c.refused}: database is locked`;
      // an id per case: the pages share their storage, where the opening anchors count as done
      return withPageOn(shared.browser, `/zevuzoreduz/${c.id}`, { ...replies(c.id, c.row, c.refused, text), ...c.replies }, async ({ page }) => {
        await page.locator(`[data-editor-page="${c.id}"]`).waitFor({ timeout: WAIT_MS });
        await c.run(page);
        const shown = page.locator(c.error);
        await shown.waitFor({ timeout: WAIT_MS });
        assert.equal((await shown.textContent()).trim(), text);
      });
    });
  }
});
