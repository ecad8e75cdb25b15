// The editor page's header in the navigation bar against the fake bridge: what it shows of the
// transcript, the two-file compatibility export and its cancelled dialog, the header's defaults
// after leaving the page, and the mix-chunk player following a seek.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { afterFrames, answerQuestions, collectNotices, EDITOR_OPEN_REPLIES, fakeCalls, rangeReply, SHOWN_WORDS, START_REPLIES, useSharedBrowser, WAIT_MS, waitForCall, withEditor } from "./harness.mjs";

const shared = useSharedBrowser();
const ok = (value = null) => ({ ok: true, value });
const words = JSON.stringify([
  { start: 0.5, end: 0.9, word: "Good", speaker: "SPEAKER_00", channel: 0 },
  { start: 1, end: 1.4, word: "morning.", speaker: "SPEAKER_00", channel: 0 },
  { start: 4.2, end: 4.5, word: "Later", speaker: "Counsel", channel: 1 },
]);
const peaks = (duration, bins = 100) => ({ bins, duration, min: Array(bins).fill(-0.5), max: Array(bins).fill(0.5) });

function editorReplies(row, more = {}) {
  return {
    ...START_REPLIES,
    $transcripts: {
      t1: { id: "t1", filename: "Smith v Jones: day 1 (morning).mp3", status: "NEEDS_REVIEW", rawJson: words, duration: 3725, createdAt: "2024-03-01T09:05:00Z", ...row },
    },
    ...EDITOR_OPEN_REPLIES,
    get_waveform_peaks: ok(peaks(3725)),
    compute_and_save_waveform_peaks: ok(peaks(3725)),
    compute_and_save_all_channel_peaks: ok({}),
    get_user_settings: ok({ exportTemplate: "{speakerName} said: {text}", exportBlankLineBetweenParagraphs: false }),
    ...more,
  };
}

const header = (page) => page.locator("[data-navbar-editor-header]");

/** Opens the editor on t1, collecting the page's notices (and any native dialog); the body gets their texts. */
const withAlertsOnEditor = (replies, body) =>
  withEditor(shared.browser, "t1", replies, async (opened) => {
    const alerts = [];
    const questions = [];
    await answerQuestions(opened.page, (question) => {
      alerts.push(question.message);
      questions.push(question);
      return true;
    });
    await collectNotices(opened.page, alerts);
    return body({ ...opened, alerts, questions });
  });

async function chooseExport(page, label) {
  await page.getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: label }).click();
}

describe("editor header", { concurrency: true }, () => {
  it("shows the shortened title with the full name as tooltip, the duration in words and the row's status", () =>
    withAlertsOnEditor(editorReplies({}), async ({ page }) => {
      const title = header(page).locator("span[title]").first();
      await page.waitForFunction(() => document.querySelector("[data-navbar-editor-header]")?.textContent?.includes("1 Hr 2 Mins"), null, { timeout: WAIT_MS });
      assert.equal(await title.textContent(), "Smith v Jones: day 1 (m…");
      assert.equal(await title.getAttribute("title"), "Smith v Jones: day 1 (morning).mp3");
      assert.match(await page.locator('[data-navbar-chip="status"]').textContent(), /NEEDS REVIEW/);
    }));

  it("a transcript joined from two recordings says how many it holds, naming them", () =>
    withAlertsOnEditor(editorReplies({ notesJson: JSON.stringify({ sourceRecordings: ["/phone/call 1.m4a", "/phone/call 2.m4a"], sourceAudioCopies: [] }) }), async ({ page }) => {
      const chip = header(page).locator('[data-navbar-chip="recordings"]');
      await chip.waitFor({ timeout: WAIT_MS });
      assert.equal(await chip.textContent(), "2 recordings");
      assert.equal(await chip.getAttribute("title"), "Recordings: call 1.m4a, call 2.m4a");
    }));

  it('"VLC + Word" saves the subtitles, then the document, from dialogs opened in the recording\'s folder, and names both files', () =>
    withAlertsOnEditor(
      editorReplies({ sourceFilePath: "/rec/day 1/hearing.mp3" }, { save_text_file_with_dialog: ok("/out/a.srt"), save_docx_file_with_dialog: ok("/out/a.docx") }),
      async ({ page, alerts }) => {
        await chooseExport(page, "VLC + Word (.srt + .docx)");
        await waitForCall(page, "save_docx_file_with_dialog");
        await waitFor(() => alerts.length === 1);
        const [srt] = await fakeCalls(page, "save_text_file_with_dialog");
        const [docx] = await fakeCalls(page, "save_docx_file_with_dialog");
        // unsafe characters of the name become "_"; placeholder speakers keep their text without a channel label
        assert.equal(srt.args.defaultFileName, "Smith v Jones_ day 1 (morning).srt");
        assert.match(srt.args.content, /^1\n00:00:00,500 --> 00:00:01,400\n/);
        assert.equal(docx.args.defaultFileName, "Smith v Jones_ day 1 (morning).docx");
        assert.equal(srt.args.defaultDirectory, "/rec/day 1");
        assert.equal(docx.args.defaultDirectory, "/rec/day 1");
        assert.equal(docx.args.content, "SPEAKER_00 said: Good morning.\nCounsel said: Later");
        assert.equal(
          alerts[0],
          "Compatibility export saved.\n\nVLC subtitle:\n/out/a.srt\n\nWord document:\n/out/a.docx\n\nTip: keep subtitle + audio in the same folder/base name for easiest VLC auto-detection.",
        );
      },
    ));

  it("a cancelled save dialog ends the export silently", () =>
    withAlertsOnEditor(editorReplies({}, { save_text_file_with_dialog: ok(null), save_docx_file_with_dialog: ok("/out/a.docx") }), async ({ page, alerts }) => {
      await chooseExport(page, "VLC + Word (.srt + .docx)");
      await waitForCall(page, "save_text_file_with_dialog");
      // the export goes on from the dialog's answer without a timer: a second dialog or an alert
      // would have been asked for, and drawn, by then
      await afterFrames(page);
      assert.deepEqual(await fakeCalls(page, "save_docx_file_with_dialog"), []);
      assert.deepEqual(alerts, []);
    }));

  it("a saved subtitle file asks in the page whether to open it, with its path written, and opens it", () =>
    withAlertsOnEditor(editorReplies({}, { save_text_file_with_dialog: ok("/out/day 1/a.vtt"), open_path_in_default_app: ok(null) }), async ({ page, questions }) => {
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByRole("menuitem", { name: "Subtitles" }).click();
      await page.getByRole("menuitem", { name: "Export .vtt" }).click();
      await waitForCall(page, "open_path_in_default_app");
      assert.deepEqual(
        questions.map((q) => [q.kind, q.message, q.path, q.confirmLabel]),
        [["confirm", "VTT saved.\n\nOpen it now?", "/out/day 1/a.vtt", "Open"]],
      );
      assert.deepEqual((await fakeCalls(page, "open_path_in_default_app")).map((c) => c.args), [{ path: "/out/day 1/a.vtt" }]);
    }));

  for (const c of [
    { reply: { ok: false, error: "No space left on device" }, notice: "No space left on device" }, // the core's refusal as it is
    { reply: ok("/cases/Smith copy.tavik"), notice: "Copy saved: /cases/Smith copy.tavik" }, // where the copy went
  ]) {
    it(`"Save a copy…" says what happened: ${c.notice}`, () =>
      withAlertsOnEditor(editorReplies({}, { copy_tavik_document: c.reply }), async ({ page, alerts }) => {
        await chooseExport(page, "Save a copy…");
        await waitFor(() => alerts.length === 1);
        assert.deepEqual(alerts, [c.notice]);
        assert.equal(await page.locator("[data-page-notice] p").textContent(), c.notice);
      }));
  }
});

/** Whether each of the header's parts sits on the bar's one line, which of their texts are cut, and how far the bar runs past the window. */
const headerLine = (page) =>
  page.evaluate(() => {
    const navbar = document.querySelector("[data-app-navbar]");
    const bar = navbar.getBoundingClientRect();
    const parts = [...document.querySelector("[data-navbar-editor-header]").children].map((el) => ({ text: el.textContent, box: el.getBoundingClientRect(), cut: el.scrollWidth > el.clientWidth + 1 }));
    // what shows of each of the bar's parts and controls (a part cut at the header's edge shows up to it)
    const header = document.querySelector("[data-navbar-editor-header]").getBoundingClientRect();
    const shown = (el, clip) => {
      const r = el.getBoundingClientRect();
      return { text: el.textContent.trim(), left: r.left, right: clip ? Math.min(r.right, clip.right) : r.right, top: r.top, bottom: r.bottom };
    };
    const controls = [
      ...parts.map((p, i) => shown(document.querySelector("[data-navbar-editor-header]").children[i], header)),
      ...[...navbar.children].filter((el) => el !== document.querySelector("[data-navbar-editor-header]")).flatMap((el) => (el.children.length > 1 ? [...el.children] : [el]).map((c) => shown(c))),
    ].filter((c) => c.right > c.left);
    const overlaps = [];
    controls.forEach((a, i) =>
      controls.slice(i + 1).forEach((b) => {
        if (a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1) overlaps.push(`"${a.text}" over "${b.text}"`);
      }),
    );
    return {
      overlaps,
      texts: controls.map((c) => c.text),
      offLine: parts.filter((p) => p.box.top < bar.top || p.box.bottom > bar.bottom || p.box.height > 32).map((p) => `${p.text} ${JSON.stringify(p.box)}`),
      cut: parts.filter((p) => p.cut).map((p) => p.text),
      // nothing of the bar runs past the window's edge
      overflow: navbar.scrollWidth - navbar.clientWidth,
    };
  });

describe("the header while the document syncs", () => {
  for (const c of [
    { size: { width: 1200, height: 800 }, whole: "Court1_20240115-0930_he…" }, // the window's default size: the file name whole (the upload time may give way)
    { size: { width: 800, height: 600 } }, // its least: the file name may be cut too, on the same line
  ]) {
    it(`keeps its parts on the bar's one line at ${c.size.width}×${c.size.height}`, () =>
      withEditor(shared.browser, "t1", editorReplies({ filename: "Court1_20240115-0930_hearing.mp3" }), async ({ page }) => {
        await page.setViewportSize(c.size);
        const word = page.locator('[data-proofreader-global-word-idx="1"]');
        await word.dblclick();
        await page.waitForFunction(() => document.activeElement?.getAttribute("contenteditable") === "true", null, { timeout: WAIT_MS });
        await page.keyboard.press("ArrowRight");
        await page.keyboard.type("s");
        await page.keyboard.press("Escape");
        // the fake answers the sync's request and never its outcome: the page stays "syncing"
        await page.locator('[data-editor-activity="Syncing document"]').waitFor({ timeout: WAIT_MS });
        await page.locator("[data-navbar-editor-header] button", { hasText: /Listened \d+%/ }).waitFor({ timeout: WAIT_MS });
        await afterFrames(page, 3);
        const line = await headerLine(page);
        // the bar's own controls and the header's parts never lie over each other (a click on "Open" lands on "Open")
        assert.ok(line.texts.some((t) => /^Listened \d+%/.test(t)) && line.texts.includes("Open"), line.texts.join(" | "));
        assert.deepEqual(line.overlaps, []);
        assert.deepEqual(line.offLine, []);
        assert.ok(line.overflow <= 0, `the bar runs ${line.overflow} px past the window`);
        if (c.whole) assert.ok(!line.cut.includes(c.whole), `cut: ${line.cut.join(", ")}`);
      }));
  }
});

describe("leaving the editor", { concurrency: true }, () => {
  it('the header goes back to "Proofreader" once the page is left', () =>
    // the first row read is t1's (the stateful row answers it), the second t2's, which never comes in time
    withAlertsOnEditor(editorReplies({}, { get_transcript_for_editor: [ok(null), { ok: true, value: null, delayMs: 60_000 }] }), async ({ page }) => {
      await page.waitForFunction(() => document.querySelector("[data-navbar-editor-header]")?.textContent?.includes("Smith v Jones"), null, { timeout: WAIT_MS });
      await page.getByRole("button", { name: "Go to transcripts list" }).click();
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      // another transcript still loading shows the defaults, not the last one's title
      await page.evaluate(() => {
        history.pushState(null, "", "/zevuzoreduz/t2");
        dispatchEvent(new PopStateEvent("popstate"));
      });
      await page.locator("[data-editor-loading]").waitFor({ timeout: WAIT_MS });
      const text = await header(page).textContent();
      assert.match(text, /^Proofreader/);
      assert.match(text, /Duration --:--/);
      assert.equal(await header(page).getByRole("status").getAttribute("aria-label"), "Loading transcript");
    }));
});

describe("mix chunks", { concurrency: true }, () => {
  const chunk = (chunkIndex, start, end) => ({ channelIndex: -1, chunkIndex, filePath: `/rec/part${chunkIndex}.trm`, globalStartSec: start, globalEndSec: end, durationSec: end - start });
  // the chunks come from a file server that answers ranges, so the element can seek in them (only this test plays them)
  const chunkFiles = "http://127.0.0.1:17620/files?path=%2Frec%2Fpart*";
  const serveChunks = (route) => route.fulfill(rangeReply(route.request().headers().range));
  before(() => shared.browser.context.route(chunkFiles, serveChunks));
  after(() => shared.browser.context.unroute(chunkFiles, serveChunks));

  it("a seek into the second chunk loads its file into the main audio element", () =>
    withAlertsOnEditor(editorReplies({ fileUrl: "/rec/part0.trm" }, { get_audio_chunks: ok([chunk(0, 0, 3), chunk(1, 3, 6)]) }), async ({ page }) => {
      const audio = page.locator("[data-main-audio]");
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.getAttribute("src")?.includes("part0.trm"), null, { timeout: WAIT_MS });
      await page.locator(SHOWN_WORDS, { hasText: "Later" }).click();
      await page.waitForFunction(() => document.querySelector("[data-main-audio]")?.getAttribute("src")?.includes("part1.trm"), null, { timeout: WAIT_MS });
      // the element stands 1.2 s into the chunk: at the word at 4.2 s
      await page.waitForFunction(() => Math.abs(document.querySelector("[data-main-audio]").currentTime - 1.2) < 0.05, null, { timeout: WAIT_MS });
      assert.match(await audio.getAttribute("src"), /part1\.trm/);
    }));
});

async function waitFor(check, timeoutMs = WAIT_MS) {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
