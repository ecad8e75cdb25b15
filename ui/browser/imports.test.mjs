// The import flows in headless Chromium with a fake shell bridge: drops, the upload dialog, the
// open-existing chooser, files handed over on the command line, job notifications, the banner.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { emitCoreEvent, fakeCalls, holdWallClock, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const withPage = (path, replies, body, options) =>
  withPageOn(shared.browser, path, { ...START_REPLIES, ...replies }, async (opened) => {
    await opened.page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
    await body(opened);
  }, options);

/** Drops files the way the shell hands them over: names in the event, full paths by plug-in. */
function drop(page, names) {
  return page.evaluate((files) => {
    const data = new DataTransfer();
    for (const name of files) data.items.add(new File(["x"], name));
    window.dispatchEvent(new DragEvent("dragenter", { dataTransfer: data, cancelable: true }));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: data, cancelable: true }));
  }, names);
}

const waitForPath = (page, path) => page.waitForURL((url) => url.pathname === path, { timeout: WAIT_MS });

describe("drops and the upload dialog", { concurrency: true }, () => {
  it("two dropped MP3s open the dialog, which ignores Escape and the backdrop; Transcribe to draft creates the transcript", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:drop|take_paths": { ok: true, value: ["/rec/a.mp3", "/rec/b.mp3"] },
        process_audio_files: { ok: true, value: "t1" },
        update_transcript_status: { ok: true, value: null },
        get_user_settings: { ok: true, value: {} },
        append_transcript_timing_event: { ok: true, value: null },
        append_usage_trace_log: { ok: true, value: null },
      },
      async ({ page }) => {
        // the steps' own commands stay unanswered: the run waits at its first step
        await page.evaluate(() => {
          const bridge = globalThis.__tavikBridge;
          const answer = bridge.invoke.bind(bridge);
          const known = new Set(["plugin:drop|take_paths", "process_audio_files", "update_transcript_status", "get_user_settings", "append_transcript_timing_event", "append_usage_trace_log"]);
          bridge.invoke = (name, args) => (known.has(name) || !/^(ffprobe|concatenate|segment|split|check_trm|wait_for_job)/.test(name) ? answer(name, args) : new Promise(() => globalThis.__tavikFakeBridge.calls.push({ name, args })));
        });
        await drop(page, ["a.mp3", "b.mp3"]);
        const dialog = page.locator("[data-upload-modal]");
        await dialog.waitFor({ timeout: WAIT_MS });
        assert.match(await dialog.textContent(), /Joining 2 audio files into one transcript\./);
        assert.match(await dialog.textContent(), /MP3 detected — runs the standard transcription pipeline/);
        await page.keyboard.press("Escape");
        await page.mouse.click(5, 5);
        assert.equal(await dialog.count(), 1);
        await page.locator('[data-choice="Transcribe to draft"]').click();
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "update_transcript_status").length >= 2);
        assert.equal(await dialog.count(), 0);
        const [intake] = await fakeCalls(page, "process_audio_files");
        assert.deepEqual(intake.args.request, {
          files: ["/rec/a.mp3", "/rec/b.mp3"],
          metadata: { knownSpeakers: [] },
          copySourceAudioToLibrary: true,
          skipTrmBackgroundSplit: true,
        });
        // the run starts: its provenance first, then the status of its first step
        assert.deepEqual((await fakeCalls(page, "update_transcript_status")).map((c) => c.args), [
          { id: "t1", status: "PROCESSING" },
          { id: "t1", status: "multi-trm-channel-chunker" },
        ]);
        const [provenance] = await fakeCalls(page, "append_transcript_timing_event");
        assert.equal(JSON.parse(provenance.args.eventJson).kind, "recipe.provenance");
        assert.deepEqual(await fakeCalls(page, "update_transcript_error"), []);
        assert.equal(page.url().endsWith("/zevuzoreduz"), true);
        // the list, where the new row appears, is shown rather than the folder the files came from
        await page.waitForFunction(() => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === "List", null, { timeout: WAIT_MS });
      },
    ));

  it("a saved default recipe runs in the recipe worker, whose commands go through the page's bridge", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:drop|take_paths": { ok: true, value: ["/rec/a.mp3", "/rec/b.mp3"] },
        process_audio_files: { ok: true, value: "t1" },
        update_transcript_status: { ok: true, value: null },
        get_user_settings: { ok: true, value: { defaultRecipeId: "saved:r1" } },
        get_saved_recipe: { ok: true, value: { id: "r1", name: "First file", description: null, rowsJson: '[{"paletteKey":"array-to-first","dependsOnIndices":[]}]', createdAt: "", updatedAt: "" } },
        append_transcript_timing_event: { ok: true, value: null },
        append_usage_trace_log: { ok: true, value: null },
        update_transcript_step_results: { ok: true, value: null },
        update_transcript_error: { ok: true, value: null },
      },
      async ({ page }) => {
        const warnings = [];
        page.on("console", (m) => warnings.push(m.text()));
        await drop(page, ["a.mp3", "b.mp3"]);
        await page.locator('[data-choice="Transcribe to draft"]').click();
        // the run's end: the first file is not a word list, so the row records that
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "update_transcript_error"));
        assert.ok(page.workers().some((w) => w.url().includes("recipeExecution.worker")), "no recipe worker");
        const [results] = (await fakeCalls(page, "update_transcript_step_results")).slice(-1);
        assert.deepEqual(JSON.parse(results.args.stepResults).map((r) => [r.stepId, r.success]), [["adhoc_array-to-first_0", true]]);
        assert.deepEqual((await fakeCalls(page, "update_transcript_error")).map((c) => c.args), [{ id: "t1", errorMessage: "Processing failed" }]);
        assert.equal(warnings.some((m) => m.includes("worker unavailable")), false);
      },
    ));

  it("a dropped MP3 beside a saved transcript asks first; Open saved work opens it", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:drop|take_paths": { ok: true, value: ["/rec/h.mp3", "/rec/cover.png"] },
        probe_adjacent_tavik_data: { ok: true, value: "/rec/h.mp3" },
        get_file_size: { ok: true, value: 10 },
        open_transcript_from_tavik_package: { ok: true, value: "t4" },
      },
      async ({ page }) => {
        await drop(page, ["h.mp3", "cover.png"]);
        const chooser = page.getByRole("dialog", { name: "Saved transcript found" });
        await chooser.waitFor({ timeout: WAIT_MS });
        assert.match(await chooser.textContent(), /A transcript already exists next to h\.mp3\. Open the saved work/);
        await page.getByRole("button", { name: /Open saved work/ }).click();
        await waitForPath(page, "/zevuzoreduz/t4");
        assert.deepEqual((await fakeCalls(page, "open_transcript_from_tavik_package")).map((c) => c.args), [{ tavikPath: "/rec/h.tavik" }]);
        assert.equal((await fakeCalls(page, "process_audio_files")).length, 0);
      },
    ));

  it("the navigation bar's Open asks for files and a single WAV opens at once for listening", () =>
    withPage(
      "/recipes",
      {
        select_files: { ok: true, value: ["/rec/x.wav"] },
        probe_adjacent_tavik_data: { ok: true, value: null },
        process_audio_files: { ok: true, value: "t2" },
      },
      async ({ page }) => {
        await page.getByRole("button", { name: "Open audio or TAVIK package" }).click();
        await waitForPath(page, "/zevuzoreduz/t2");
        assert.equal(await page.evaluate(() => JSON.stringify(history.state?.usr)), JSON.stringify({ audioFirstSetup: true, tabLabel: "x.wav" }));
        assert.equal((await fakeCalls(page, "process_audio_files")).length, 1);
      },
    ));
});

describe("failed opens", { concurrency: true }, () => {
  const cases = [
    // a drop of one recording opens it for listening
    { what: "a dropped recording", act: (page) => drop(page, ["gone.mp3"]), paths: ["/rec/gone.mp3"], title: "Failed to open dropped audio" },
    { what: "a dropped package", act: (page) => drop(page, ["h.tavik"]), paths: ["/rec/h.tavik"], title: "Failed to open dropped .tavik package" },
  ];
  for (const c of cases) {
    it(`${c.what} that cannot be opened shows the core's text until dismissed`, () =>
      withPage(
        "/zevuzoreduz",
        {
          "plugin:drop|take_paths": { ok: true, value: c.paths },
          probe_adjacent_tavik_data: { ok: true, value: null },
          process_audio_files: { ok: false, error: "ffprobe failed: Invalid data found when processing input" },
          open_transcript_from_tavik_package: { ok: false, error: "Not a TAVIK package: manifest.json is missing" },
        },
        async ({ page }) => {
          await c.act(page);
          const notice = page.locator("[data-import-failure]");
          await notice.waitFor({ timeout: WAIT_MS });
          const core = c.paths[0].endsWith(".tavik") ? "Not a TAVIK package: manifest.json is missing" : "ffprobe failed: Invalid data found when processing input";
          assert.equal(await notice.locator("[data-import-failure-message]").textContent(), core);
          assert.match(await notice.textContent(), new RegExp(`^${c.title.replace(".", "\\.")}`));
          await notice.getByRole("button", { name: "Dismiss" }).click();
          await notice.waitFor({ state: "detached", timeout: WAIT_MS });
        },
      ));
  }
});

describe("files handed over on the command line", { concurrency: true }, () => {
  const cases = [
    // the core empties its list: asked at mount and after the navigation, the package opens once
    { what: "answering once", replies: [{ ok: true, value: ["/p/h.tavik"] }, { ok: true, value: [] }] },
    // the same path twice within 400 ms is the same request (the page's wall clock stands still)
    { what: "answering twice", replies: [{ ok: true, value: ["/p/h.tavik"] }, { ok: true, value: ["/p/h.tavik"] }, { ok: true, value: [] }], init: holdWallClock },
  ];
  for (const c of cases) {
    it(`a package ${c.what} opens exactly once`, () =>
      withPage("/", { take_pending_tavik_open_paths: c.replies, open_transcript_from_tavik_package: { ok: true, value: "t7" } }, async ({ page }) => {
        await waitForPath(page, "/zevuzoreduz/t7");
        await page.locator("[data-transcript-editor-page]").waitFor({ timeout: WAIT_MS });
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.filter((x) => x.name === "take_pending_tavik_open_paths").length >= 2);
        assert.equal((await fakeCalls(page, "open_transcript_from_tavik_package")).length, 1);
      }, { init: c.init }));
  }

  it("TRM recordings handed over open for listening as one group", () =>
    withPage(
      "/",
      {
        take_pending_trm_open_paths: [{ ok: true, value: ["/r/b.trm", "/r/a.trm"] }, { ok: true, value: [] }],
        probe_adjacent_tavik_data: { ok: true, value: null },
        ffprobe_audio: { ok: true, value: { format: { duration: "60" } } },
        process_audio_files: { ok: true, value: "t8" },
      },
      async ({ page }) => {
        await waitForPath(page, "/zevuzoreduz/t8");
        const intakes = await fakeCalls(page, "process_audio_files");
        assert.equal(intakes.length, 1);
        assert.deepEqual([...intakes[0].args.request.files].sort(), ["/r/a.trm", "/r/b.trm"]);
      },
    ));
});

describe("notices", { concurrency: true }, () => {
  it("a failed job with a 500-character error notifies with its first 200 characters", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:notification|is_permission_granted": { ok: true, value: true },
        "plugin:notification|request_permission": { ok: true, value: "granted" },
        "plugin:notification|notify": { ok: true, value: null },
        append_transcript_timing_event: { ok: true, value: null },
      },
      async ({ page }) => {
        await page.evaluate(() => Object.defineProperty(Notification, "permission", { get: () => "default" }));
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("tavik:job:progress") > 0);
        const error = "x".repeat(150) + "y".repeat(350);
        await emitCoreEvent(page, "tavik:job:progress", { id: "j", kind: "channelSplit", status: "failed", pct: 10, payload: { error } });
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "plugin:notification|notify"));
        assert.deepEqual((await fakeCalls(page, "plugin:notification|notify")).map((c) => c.args), [
          { title: "Channel split failed", body: "x".repeat(150) + "y".repeat(50) },
        ]);
      },
    ));

  it("a transcript's own window sends no job notifications", () =>
    withPage("/zevuzoreduz/t1", {}, async ({ page }) => {
      await page.locator("[data-transcript-editor-page]").waitFor({ timeout: WAIT_MS });
      // the main window notifies; nothing here even listens to job progress
      assert.equal(await page.evaluate(() => globalThis.__tavikFakeBridge.listenerCount("tavik:job:progress")), 0);
      assert.ok((await page.evaluate(() => globalThis.__tavikFakeBridge.listenerCount("menu-action"))) > 0);
    }));

  it("an update announced before the banner mounted still shows: the banner asks once", () =>
    withPage(
      "/zevuzoreduz",
      { check_desktop_update: { ok: true, value: { currentVersion: "2.3.7", latestVersion: "2.4.0", latestTag: "v2.4.0", htmlUrl: "https://example.invalid/r" } } },
      async ({ page }) => {
        const banner = page.locator("[data-update-banner]");
        await banner.waitFor({ timeout: WAIT_MS });
        assert.match(await banner.textContent(), /You are on v2\.3\.7\. Latest release is v2\.4\.0\./);
        // no asset id: Download, not Update now
        assert.equal(await banner.getByRole("button", { name: "Download" }).count(), 1);
        await banner.getByRole("button", { name: "Not now" }).click();
        await banner.waitFor({ state: "detached", timeout: WAIT_MS });
        await emitCoreEvent(page, "desktop-update-available", { currentVersion: "2.3.7", latestVersion: "2.4.0", latestTag: "v2.4.0" });
        assert.equal(await banner.count(), 0);
        await emitCoreEvent(page, "desktop-update-available", { currentVersion: "2.3.7", latestVersion: "2.4.1", latestTag: "v2.4.1" });
        await banner.waitFor({ timeout: WAIT_MS });
      },
    ));
});

describe("file explorer", { concurrency: true }, () => {
  it("a remembered folder that is gone shows the failure and no entries; the home folder is not tried", () =>
    withPage(
      "/zevuzoreduz",
      { get_setting: { ok: true, value: "/gone" }, list_directory_entries: { ok: false, error: "No such file or directory (os error 2)" } },
      async ({ page }) => {
        await page.locator("[data-explorer-error]").waitFor({ timeout: WAIT_MS });
        assert.equal(await page.locator("[data-explorer-error]").textContent(), "Failed to read folder");
        assert.equal((await fakeCalls(page, "get_home_directory")).length, 0);
        assert.equal(await page.locator("[data-entry]").count(), 0);
      },
    ));

  it("selected recordings import through the upload dialog; opening a folder clears the selection", () =>
    withPage(
      "/zevuzoreduz",
      {
        list_directory_entries: {
          ok: true,
          value: [
            { name: "sub", path: "/home/u/sub", is_dir: true },
            { name: "Interview.MP3", path: "/home/u/Interview.MP3", is_dir: false, size_bytes: 2048, extension: "mp3" },
            { name: "b.wav", path: "/home/u/b.wav", is_dir: false, size_bytes: 10, extension: "wav" },
            { name: "notes.txt", path: "/home/u/notes.txt", is_dir: false, extension: "txt" },
          ],
        },
      },
      async ({ page }) => {
        await page.locator('[data-entry="Interview.MP3"]').click();
        await page.locator('[data-entry="b.wav"]').click();
        await page.locator('[data-entry="notes.txt"]').click();
        assert.match(await page.locator('[data-entry="Interview.MP3"]').textContent(), /2\.0 KB.*Selected/);
        await page.getByRole("button", { name: "Import 2 files" }).click();
        await page.locator("[data-upload-modal]").waitFor({ timeout: WAIT_MS });
        assert.match(await page.locator("[data-upload-modal]").textContent(), /Joining 2 audio files/);
        await page.locator("[data-upload-modal]").getByRole("button", { name: "Close" }).click();
        await page.locator('[data-entry="sub"]').dblclick();
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "list_directory_entries").length >= 2);
        assert.equal(await page.getByRole("button", { name: /^Import/ }).count(), 0);
        assert.deepEqual((await fakeCalls(page, "save_setting")).map((c) => c.args), [
          { key: "explorer.lastDirectory", value: "/home/u" },
          { key: "explorer.lastDirectory", value: "/home/u/sub" },
        ]);
      },
    ));
});

describe("importing a recording with its transcript text", { concurrency: true }, () => {
  /** The console lines of the page from now on, as Chromium prints them. */
  function consoleLines(page) {
    const lines = [];
    page.on("console", (message) => lines.push(message.text()));
    return lines;
  }

  /** The drop ends on the listen-first transcript with the text handed over for binding. */
  async function assertListenFirst(page, lines, failure, transcriptId, timeout) {
    await page.waitForURL((url) => url.pathname === `/zevuzoreduz/${transcriptId}`, { timeout });
    assert.ok(
      lines.some((l) => l.startsWith("Transcript text import failed; opening listen-first fallback") && l.includes(failure)),
      `no fallback line with "${failure}" in ${JSON.stringify(lines)}`,
    );
    assert.equal(
      await page.evaluate(() => JSON.stringify(history.state?.usr)),
      JSON.stringify({ audioFirstSetup: true, pendingTextPath: "/rec/a.txt", tabLabel: "a.mp3" }),
    );
    const intakes = await fakeCalls(page, "process_audio_files");
    // one recording: the background split is skipped
    assert.deepEqual(intakes.at(-1).args.request, { files: ["/rec/a.mp3"], metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true, skipTrmBackgroundSplit: true });
    return intakes;
  }

  it("an empty text file opens the recording listen-first with the text handed over", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:drop|take_paths": { ok: true, value: ["/rec/a.mp3", "/rec/a.txt"] },
        read_text_file: { ok: true, value: "" },
        process_audio_files: { ok: true, value: "t7" },
      },
      async ({ page }) => {
        const lines = consoleLines(page);
        await drop(page, ["a.mp3", "a.txt"]);
        // the text is read before any intake, so the fallback's is the only one
        const intakes = await assertListenFirst(page, lines, "The transcript text file is empty or could not be read.", "t7", WAIT_MS);
        assert.equal(intakes.length, 1);
        assert.deepEqual((await fakeCalls(page, "read_text_file")).map((c) => c.args), [{ filePath: "/rec/a.txt" }]);
      },
    ));

  it("a duration that never arrives, with a failing probe, takes the same fallback", () =>
    withPage(
      "/zevuzoreduz",
      {
        "plugin:drop|take_paths": { ok: true, value: ["/rec/a.mp3", "/rec/a.txt"] },
        read_text_file: { ok: true, value: "THE COURT: Good morning." },
        process_audio_files: [{ ok: true, value: "t8" }, { ok: true, value: "t9" }],
        get_transcript_for_editor: { ok: true, value: { id: "t8", fileUrl: "/lib/a.mp3", duration: 0 } },
        ffprobe_audio: { ok: false, error: "ffprobe failed" },
      },
      async ({ page }) => {
        const lines = consoleLines(page);
        await drop(page, ["a.mp3", "a.txt"]);
        // 45 looks at the row, 400 ms apart, before the probe
        const intakes = await assertListenFirst(page, lines, "Could not determine audio duration. Try again once processing finishes.", "t9", 60_000);
        assert.equal(intakes.length, 2);
        assert.deepEqual(intakes[0].args.request.metadata, { knownSpeakers: ["THE COURT"] });
        assert.deepEqual((await fakeCalls(page, "ffprobe_audio")).map((c) => c.args), [{ filePath: "/lib/a.mp3" }]);
      },
    ));
});
