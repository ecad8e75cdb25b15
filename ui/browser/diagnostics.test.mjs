// The interface's diagnostics in headless Chromium with a fake shell bridge: the perf switch, the
// batches of perf events sent to the core, and the debug console with its key and its buttons.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS } from "./harness.mjs";

const shared = useSharedBrowser();
const REPLIES = {
  ...START_REPLIES,
  append_perf_events: { ok: true, value: null },
  merrow_get_sync_diagnostics: { ok: false, error: "Command merrow_get_sync_diagnostics is not available yet" },
};

// Keeps every worker the page starts, so a test can see it and talk to it.
function recordWorkers() {
  const Real = globalThis.Worker;
  globalThis.__workers = [];
  globalThis.Worker = class extends Real {
    constructor(url, options) {
      super(url, options);
      globalThis.__workers.push({ name: options?.name, worker: this });
    }
  };
}

async function openList(init, body) {
  const browser = shared.browser;
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  try {
    await page.addInitScript(recordWorkers);
    if (init) await page.addInitScript(init);
    await page.addInitScript(installFakeBridge, REPLIES);
    await page.goto(browser.server.url + "/zevuzoreduz");
    await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
    await body(page);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

const perfWorkers = (page) => page.evaluate(() => globalThis.__workers.filter((w) => w.name === "perfAggregator").length);

// One page at a time: the switch lives in the profile's local storage, which the pages share.
describe("perf tracing", () => {
  it('with "tavik:perf" = "0" no worker starts and nothing is sent', () =>
    openList(() => localStorage.setItem("tavik:perf", "0"), async (page) => {
      // tracing is set up as the entry module loads, before the list renders: a worker started
      // then exists now, and without one no span reaches the core
      assert.equal(await perfWorkers(page), 0);
      assert.deepEqual(await fakeCalls(page, "append_perf_events"), []);
      assert.equal(await page.evaluate(() => typeof globalThis.tavikPerf), "undefined");
    }));

  it("spans reach the core through the worker, never more than 64 a batch", () =>
    openList(() => localStorage.removeItem("tavik:perf"), async (page) => {
      assert.equal(await perfWorkers(page), 1);
      // 300 spans straight into the worker: one flush carries them all to the page's queue
      await page.evaluate(() => {
        const { worker } = globalThis.__workers.find((w) => w.name === "perfAggregator");
        for (let i = 0; i < 300; i++) worker.postMessage({ type: "span", kind: "timing.span", value: { name: "test.burst", durationMs: 1, i } });
      });
      const sent = async () => (await fakeCalls(page, "append_perf_events")).map((c) => c.args.events);
      const burstCount = async () => (await sent()).flat().filter((e) => e.value.name === "test.burst").length;
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "append_perf_events").flatMap((c) => c.args.events).filter((e) => e.value.name === "test.burst").length >= 300,
        null,
        { timeout: WAIT_MS },
      );
      const batches = await sent();
      assert.equal(await burstCount(), 300);
      assert.ok(batches.every((b) => b.length >= 1 && b.length <= 64), `batch sizes ${batches.map((b) => b.length)}`);
      // the list page's own command calls are among them, as "ipc." spans
      assert.ok(batches.flat().some((e) => e.kind === "timing.span" && e.value.name === "ipc.get_all_zevuzoreduz_summary_light"));
      assert.equal(await page.evaluate(() => typeof globalThis.tavikPerf.classify), "function");
    }));
});

describe("debug console", { concurrency: true }, () => {
  it("Ctrl+D in a text field opens it, and again closes it", () =>
    openList(null, async (page) => {
      await page.evaluate(() => {
        const input = document.createElement("input");
        input.id = "typing-here";
        document.body.appendChild(input);
        input.focus();
      });
      assert.equal(await page.locator("[data-debug-console]").count(), 0);
      await page.keyboard.press("Control+d");
      await page.locator("[data-debug-console]").waitFor({ timeout: WAIT_MS });
      // the key went to the console, not into the field
      assert.equal(await page.locator("#typing-here").inputValue(), "");
      await page.keyboard.press("Control+D");
      await page.locator("[data-debug-console]").waitFor({ state: "detached", timeout: WAIT_MS });
      await page.locator("[data-debug-console-launcher]").waitFor({ timeout: WAIT_MS });
      // Escape closes it too, wherever the focus is
      await page.keyboard.press("Control+d");
      await page.locator("[data-debug-console]").waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Escape");
      await page.locator("[data-debug-console]").waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it('"Copy debug gist" puts the export form on the clipboard; "Merrow diagnostics" logs its failure', async () => {
    await shared.browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.browser.server.url });
    await openList(null, async (page) => {
      await page.evaluate(() => console.info("[tavik:fe] marker line"));
      await page.locator("[data-debug-console-launcher]").click();
      const panel = page.locator("[data-debug-console]");
      await panel.getByText("[tavik:fe] marker line").waitFor({ timeout: WAIT_MS });

      await panel.getByRole("button", { name: "Merrow diagnostics" }).click();
      await panel.getByText("[tavik:fe] merrow_get_sync_diagnostics failed Command merrow_get_sync_diagnostics is not available yet").waitFor({ timeout: WAIT_MS });
      assert.equal((await fakeCalls(page, "merrow_get_sync_diagnostics")).length, 1);

      await panel.getByRole("button", { name: "Copy debug gist" }).click();
      await panel.getByRole("button", { name: "Copied" }).waitFor({ timeout: WAIT_MS });
      const text = await page.evaluate(() => navigator.clipboard.readText());
      const lines = text.split("\n");
      assert.ok(lines.every((l) => /^\[\d\d:\d\d:\d\d\.\d{3}\] \[(FE|Core)\] \[(log|info|warn|error|debug)\] /.test(l)), text);
      assert.ok(lines.some((l) => / \[FE\] \[info\] \[tavik:fe\] marker line$/.test(l)), text);
      assert.ok(lines.some((l) => / \[FE\] \[error\] \[tavik:fe\] merrow_get_sync_diagnostics failed /.test(l)), text);

      await panel.getByRole("button", { name: "Clear" }).click();
      assert.equal(await panel.locator("[data-debug-console-lines] li").count(), 0);
    });
  });
});
