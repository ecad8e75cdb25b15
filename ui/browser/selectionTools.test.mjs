// The editor's review helpers in headless Chromium with the fake bridge: the job checks banner,
// the transcript context menu over the text with its word JSON inspector and proof removal.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { EDITOR_OPEN_REPLIES, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const word = (w, start, end, more = {}) => ({ word: w, start, end, speaker: "Counsel", punctuation: "", isFiller: false, isCorrected: false, ...more });

function replies(row, more = {}) {
  return {
    ...START_REPLIES,
    ...EDITOR_OPEN_REPLIES,
    $transcripts: { t1: { id: "t1", filename: "hearing.mp3", status: "COMPLETED", fileUrl: "/rec/hearing.mp3", ...row } },
    ...more,
  };
}
const withEditor = (r, body) =>
  withPageOn(shared.browser, "/zevuzoreduz/t1", r, async (opened) => {
    await opened.page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
    await body(opened);
  });

describe("job checks", { concurrency: true }, () => {
  it("two failed chunks and three words in ten minutes ask for an acknowledgement that lasts the session", () =>
    withEditor(
      replies(
        { rawJson: JSON.stringify([word("one", 1, 2), word("two", 3, 4), word("three", 5, 6)]), duration: 600, chunkProgress: JSON.stringify([{ status: "FAILED" }, { status: "FAILED" }]) },
        { get_waveform_peaks: ok({ bins: 10, duration: 600, min: Array(10).fill(-0.5), max: Array(10).fill(0.5) }) },
      ),
      async ({ page }) => {
        const banner = page.locator('[data-job-warnings-banner="high"]');
        await banner.waitFor({ timeout: WAIT_MS });
        assert.deepEqual(await banner.locator("[data-job-warning]").evaluateAll((items) => items.map((i) => i.dataset.jobWarning)), ["chunk-fail", "sparse-transcript"]);
        // acknowledgement asked: no small close button
        assert.equal(await banner.getByRole("button", { name: "Dismiss" }).count(), 0);
        await banner.getByRole("button", { name: "Acknowledge" }).click();
        await banner.waitFor({ state: "detached", timeout: WAIT_MS });
        assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_open_job_quality_dismiss:t1")), "1");
        await page.reload();
        await page.locator('[data-editor-page="t1"]').waitFor({ timeout: WAIT_MS });
        await page.waitForTimeout(300);
        assert.equal(await page.locator("[data-job-warnings-banner]").count(), 0);
      },
    ));
});
