// The editor's selection actions and alignment drift check in headless Chromium against the fake
// bridge: the drift check sent on open or not by the row's timing-QA score.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (text, start, speaker = "A") => ({ start, end: start + 0.4, word: text, speaker });
const spoken = [word("what", 1), word("is", 1.5), word("your", 2), word("name", 2.5), word("Aden", 3, "B")];
const timingQa = (score) => JSON.stringify([{ stepId: "word-timing-qa", metadata: { timingQaScore: score } }]);

function editorReplies(row, more = {}) {
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", duration: 30, rawJson: JSON.stringify(spoken), ...row } },
    detect_first_speech_start: ok({ first_speech_start: 0.5, scan_duration_sec: 30 }),
    ...more,
  };
}

const withEditor = (replies, body) =>
  withPageOn(shared.browser, "/zevuzoreduz/t1", replies, async (opened) => {
    await opened.page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
    await body(opened);
  });

describe("the alignment drift check on open", { concurrency: true }, () => {
  for (const [score, checked] of [
    [95, false],
    [94.9, true],
  ]) {
    it(`a row whose last timing QA scored ${score} is ${checked ? "" : "not "}checked`, () =>
      withEditor(editorReplies({ stepResults: timingQa(score) }), async ({ page }) => {
        if (checked) await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "detect_first_speech_start"), null, { timeout: WAIT_MS });
        else await page.waitForTimeout(1500);
        assert.equal((await fakeCalls(page, "detect_first_speech_start")).length, checked ? 1 : 0);
      }));
  }
});
