// The editor's selection actions and alignment drift check in headless Chromium against the fake
// bridge: Q&A by the language model applied from the palette to a time selection as one undoable
// history entry, the drift check sent on open or not by the row's timing-QA score, new times
// ("Apply timings", "Re-align now") that reach only the words not edited since they were heard,
// and "Apply timings" that moves only the selected words and is undone and redone.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, EDITOR_OPEN_REPLIES, fakeCalls, openToolsSection, selectWordElements, shownWords, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withEditor } from "./harness.mjs";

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

describe("the alignment drift check on open", { concurrency: true }, () => {
  for (const [score, checked] of [
    [95, false],
    [94.9, true],
  ]) {
    it(`a row whose last timing QA scored ${score} is ${checked ? "" : "not "}checked`, () =>
      withEditor(shared.browser, "t1", editorReplies({ stepResults: timingQa(score) }), async ({ page }) => {
        // the check starts in the effect of the render that has the words and the audio's path
        await page.locator('[data-proofreader-global-word-idx="0"]').waitFor({ timeout: WAIT_MS });
        await page.waitForFunction(() => !!document.querySelector("[data-main-audio]")?.getAttribute("src"), null, { timeout: WAIT_MS });
        await afterFrames(page);
        if (checked) await waitForCall(page, "detect_first_speech_start");
        assert.equal((await fakeCalls(page, "detect_first_speech_start")).length, checked ? 1 : 0);
      }));
  }
});

/** Speech recognition over the fake bridge: every cut window hears `heard` (times on the recording) shifted into the window. */
function recognition(heard, windowStart) {
  const segment = { start: 0, end: 10, words: heard.map((w) => ({ word: w.word, start: w.start - windowStart, end: w.end - windowStart })) };
  const prediction = { id: "p1", status: "succeeded", output: { segments: [segment] } };
  return {
    get_user_settings: ok({ replicateToken: "r8_test", hfToken: "" }),
    extract_audio_segment: ok("/tmp/segment.wav"),
    get_file_size: ok(1024),
    copy_file_to_uploads: ok("/uploads/segment.wav"),
    upload_file_to_replicate: ok("https://files.example/segment.wav"),
    create_replicate_prediction: ok(prediction),
    get_replicate_prediction: ok(prediction),
    update_transcript_data: ok(),
  };
}

describe("the alignment drift notice", () => {
  it("an opening heard 1.26 s after its stored words shows in the status section; Re-align now saves the heard times and dismisses it", () => {
    // speech starts at 0.5 s, so the opening window is cut from 0.5 s
    const heard = spoken.map((w) => ({ word: w.word, start: w.start + 1.26, end: w.end + 1.26 }));
    return withEditor(shared.browser, "t1", editorReplies({ stepResults: timingQa(94.9) }, recognition(heard, 0.5)), async ({ page }) => {
      const banner = page.locator("[data-alignment-drift-banner]");
      await banner.waitFor({ timeout: WAIT_MS });
      assert.equal(await banner.locator("p").innerText(), "Opening anchor may be 1.3s off. Re-align now to snap text to the audio, or dismiss to proofread manually.");
      await banner.getByRole("button", { name: "Re-align now" }).click();
      await banner.waitFor({ state: "detached", timeout: WAIT_MS });
      const [saved] = await fakeCalls(page, "update_transcript_data");
      const words = JSON.parse(saved.args.rawJson);
      assert.deepEqual(words.map((w) => w.word), ["what", "is", "your", "name", "Aden"]);
      assert.ok(Math.abs(words[0].start - 2.26) < 0.05, `first word at ${words[0].start}`);
      assert.equal(words[4].speaker, "B");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_alignment_drift_dismiss_t1")), "1");
    });
  });

  it("a re-align whose recognition fails leaves the notice up, undismissed, and the words as they were", () => {
    const heard = spoken.map((w) => ({ word: w.word, start: w.start + 1.26, end: w.end + 1.26 }));
    const replies = recognition(heard, 0.5);
    // the check's recognition succeeds, the re-align's is refused
    replies.create_replicate_prediction = [replies.create_replicate_prediction, { ok: false, error: "Invalid API token" }];
    return withEditor(shared.browser, "t1", editorReplies({ stepResults: timingQa(94.9) }, replies), async ({ page }) => {
      const banner = page.locator("[data-alignment-drift-banner]");
      await banner.getByRole("button", { name: "Re-align now" }).click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "create_replicate_prediction").length === 2, null, { timeout: WAIT_MS });
      await banner.getByRole("button", { name: "Re-align now" }).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => sessionStorage.getItem("tavik_alignment_drift_dismiss_t1")), null);
      assert.equal((await fakeCalls(page, "update_transcript_data")).length, 0);
    });
  });
});

/** Types "s" after the last word, "Aden" (a segment of its own), and waits until the edit is stored. */
async function typeAfterLastWord(page) {
  await page.locator('[data-proofreader-global-word-idx="4"]').dblclick();
  await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
  await page.keyboard.press("End");
  await page.keyboard.type("s");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => (globalThis.__tavikFakeBridge.rows.t1.rawJson ?? "").includes('"Adens"'), null, { timeout: WAIT_MS });
}

const storedWords = async (page) => JSON.parse(await page.evaluate(() => globalThis.__tavikFakeBridge.rows.t1.rawJson));
const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.05, `${what} at ${actual}, not near ${expected}`);

describe("new times and the edits made since", () => {
  // every word is heard 1.26 s later than it is stored; "Aden" becomes "Adens" before the new times
  // land (far enough on that the new times of the others do not reach it)
  const stored = [...spoken.slice(0, 4), word("Aden", 8, "B")];
  const row = { rawJson: JSON.stringify(stored) };
  const heard = stored.map((w) => ({ word: w.word, start: w.start + 1.26, end: w.end + 1.26 }));
  const assertCarried = (words) => {
    assert.deepEqual(words.map((w) => w.word), ["what", "is", "your", "name", "Adens"]);
    words.slice(0, 4).forEach((w, i) => near(w.start, stored[i].start + 1.26, `"${w.word}"`));
    // "Adens" keeps the times it had when typed
    near(words[4].start, 8, '"Adens"');
    near(words[4].end, 8.4, 'the end of "Adens"');
  };

  it('"Apply timings" of a preview re-times the words it heard and keeps a word typed after the preview', () =>
    // the playhead stays at 0: the window heard is cut from 0
    withEditor(shared.browser, "t1", editorReplies(row, recognition(heard, 0)), async ({ page }) => {
      const tool = page.locator("[data-realign-selection-tool]");
      await tool.getByRole("button", { name: "Align selection" }).click();
      await selectWordElements(page, 0, 4);
      await page.waitForFunction(() => document.querySelector("[data-realign-selection]")?.textContent.includes("what is your name Aden"), null, { timeout: WAIT_MS });
      await tool.getByRole("button", { name: "Realign to playhead" }).click();
      await tool.getByRole("button", { name: "Apply timings" }).waitFor({ timeout: WAIT_MS });
      await typeAfterLastWord(page);
      await tool.getByRole("button", { name: "Apply timings" }).click();
      await tool.getByRole("button", { name: "Apply timings" }).waitFor({ state: "detached", timeout: WAIT_MS });
      await page.waitForFunction(() => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson)[0].start > 2, null, { timeout: WAIT_MS });
      assertCarried(await storedWords(page));
    }));

  it('"Re-align now" re-times the words heard and keeps a word typed while the audio was being heard', () => {
    const replies = recognition(heard, 0.5);
    // the check's recognition answers at once; the re-align's waits until the edit is stored
    replies.get_replicate_prediction = [replies.get_replicate_prediction, { ...replies.get_replicate_prediction, heldUntil: "heard" }];
    return withEditor(shared.browser, "t1", editorReplies({ ...row, stepResults: timingQa(94.9) }, replies), async ({ page }) => {
      const banner = page.locator("[data-alignment-drift-banner]");
      await banner.getByRole("button", { name: "Re-align now" }).click();
      await waitForCall(page, "get_replicate_prediction", 2);
      await typeAfterLastWord(page);
      await page.evaluate(() => globalThis.__tavikFakeBridge.release("heard"));
      await banner.waitFor({ state: "detached", timeout: WAIT_MS });
      assertCarried(await storedWords(page));
    });
  });
});

describe("Apply timings and the edit history", () => {
  // four selected words heard 1.26 s later than stored; three words far on lie outside the selection
  const stored = [...spoken.slice(0, 4), word("Aden", 12, "B"), word("said", 14, "B"), word("yes", 20, "B")];
  const heard = stored.slice(0, 4).map((w) => ({ word: w.word, start: w.start + 1.26, end: w.end + 1.26 }));
  const times = (words) => words.map((w) => [w.start, w.end]);

  it('"Apply timings" re-times only the selected words; Ctrl+Z takes the new times away and Ctrl+Shift+Z brings them back', () =>
    withEditor(shared.browser, "t1", editorReplies({ rawJson: JSON.stringify(stored) }, recognition(heard, 0)), async ({ page }) => {
      const tool = page.locator("[data-realign-selection-tool]");
      await tool.getByRole("button", { name: "Align selection" }).click();
      await selectWordElements(page, 0, 3);
      await page.waitForFunction(() => document.querySelector("[data-realign-selection]")?.textContent.includes("what is your name"), null, { timeout: WAIT_MS });
      await tool.getByRole("button", { name: "Realign to playhead" }).click();
      await tool.getByRole("button", { name: "Apply timings" }).click();
      await tool.getByRole("button", { name: "Apply timings" }).waitFor({ state: "detached", timeout: WAIT_MS });
      const retimed = () => page.waitForFunction(() => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson)[0].start > 2, null, { timeout: WAIT_MS });
      const assertRetimed = async () => {
        const words = await storedWords(page);
        words.slice(0, 4).forEach((w, i) => near(w.start, stored[i].start + 1.26, `"${w.word}"`));
        assert.deepEqual(times(words.slice(4)), times(stored.slice(4)));
      };
      await retimed();
      await assertRetimed();

      await page.evaluate(() => getSelection().removeAllRanges());
      await page.keyboard.press("Control+z");
      await page.waitForFunction(() => JSON.parse(globalThis.__tavikFakeBridge.rows.t1.rawJson)[0].start < 2, null, { timeout: WAIT_MS });
      assert.deepEqual(times(await storedWords(page)), times(stored));
      await page.keyboard.press("Control+Shift+z");
      await retimed();
      await assertRetimed();
    }));
});

describe("selection commands of the palette", () => {
  it('"Apply Q&A to selection (LLM)" on a time selection commits one "Applied Q&A (LLM)" entry that undo reverts', () =>
    withEditor(
      shared.browser,
      "t1",
      editorReplies(
        {},
        {
          run_replicate_llm: ok({ text: "Q.  What is your name?\nA.  Aden.", predictionId: "p1", model: "default" }),
          append_transcript_usage_events: ok({ eventCount: 1 }),
          append_transcript_timing_event: ok(),
          update_transcript_data: ok(),
        },
      ),
      async ({ page }) => {
        await page.locator("[data-proofreader-bottom-dock]").waitFor({ timeout: WAIT_MS });
        await openToolsSection(page, "history");
        await page.locator("[data-proofreader-global-word-idx]").first().waitFor({ timeout: WAIT_MS });
        assert.deepEqual(await shownWords(page), ["what", "is", "your", "name", "Aden"]);

        // the playback selection drawn on the waveform, which spans the test audio: 1.2 s to 2.8 s
        await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.duration > 0, null, { timeout: WAIT_MS });
        const total = await page.locator("[data-main-audio]").evaluate((el) => el.duration);
        const box = await page.locator("[data-transport-waveform] canvas").first().boundingBox();
        const at = (sec) => box.x + (box.width * sec) / total;
        const y = box.y + box.height / 2;
        await page.mouse.move(at(1.2), y);
        await page.mouse.down();
        await page.mouse.move(at(2), y, { steps: 4 });
        await page.mouse.move(at(2.8), y, { steps: 4 });
        await page.mouse.up();
        await page.mouse.click(5, 5);

        await page.keyboard.press("Control+k");
        await page.locator("[data-command-palette]").waitFor({ timeout: WAIT_MS });
        await page.keyboard.type("Apply Q&A to selection (LLM)");
        await page.keyboard.press("Enter");
        await page.locator("[data-command-palette]").waitFor({ state: "detached", timeout: WAIT_MS });

        const [llm] = await fakeCalls(page, "run_replicate_llm");
        assert.equal(llm.args.userText, "what is your name");
        const entries = page.locator("[data-edit-history-entry]");
        await entries.first().waitFor({ timeout: WAIT_MS });
        assert.equal(await entries.count(), 1);
        assert.match(await entries.first().innerText(), /Applied Q&A \(LLM\)/);
        assert.deepEqual(await shownWords(page), ["Q.", "What", "is", "your", "name?", "A.", "Aden.", "Aden"]);

        await page.locator("[data-edit-history-panel]").getByRole("button", { name: "Undo" }).click();
        await page.waitForFunction(
          (words) => JSON.stringify([...document.querySelectorAll("[data-proofreader-global-word-idx]")].map((el) => el.innerText.trim())) === JSON.stringify(words),
          ["what", "is", "your", "name", "Aden"],
          { timeout: WAIT_MS },
        );
      },
    ));
});
