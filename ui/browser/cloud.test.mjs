// The cloud sync in headless Chromium with a fake shell bridge: the empty list's sync request and
// its reload, the navigation bar's sync button in each state, the summary dialog and the "Admin"
// entry. The page clock stands still, so each test moves time itself.
// browser tier: alone (its pages' clock stands still from the start, and a start starved of the cores never ends)
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fakeCalls, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn, withPausedClockPage } from "./harness.mjs";

const shared = useSharedBrowser();

const ok = (value) => ({ ok: true, value });
const DIAGNOSTICS = { usageEventRows: 0, usageEventRowsWithCost: 0, replicateUsageRows: 0, replicateUsageRowsWithCost: 0 };

/** A connected device whose push answers `push`. */
const connected = (push, more = {}) => ({
  ...START_REPLIES,
  merrow_get_api_key: ok("mk_fake"),
  merrow_get_status: ok({ isPlatformSuperAdmin: false }),
  merrow_get_base_url: ok("http://127.0.0.1:9"),
  merrow_run_initial_sync: ok({ transcripts: [] }),
  merrow_push_local_zevuzoreduz: ok(push),
  merrow_get_sync_diagnostics: ok(DIAGNOSTICS),
  ...more,
});

const ACCEPTED = { accepted: { zevuzoreduz: 2, sourceFiles: 3, usageEvents: 0 }, errors: [], batchCount: 1 };

const withClockPage = (path, replies, body) => withPausedClockPage(shared.browser, path, replies, body, { time: "2026-03-01T10:00:00Z" });

const syncButton = (page) => page.locator("[data-sync-button]");
const buttonFace = async (page) => ({
  state: await syncButton(page).getAttribute("data-sync-button"),
  title: await syncButton(page).getAttribute("title"),
  label: await syncButton(page).getAttribute("aria-label"),
  disabled: await syncButton(page).isDisabled(),
  dot: await page.locator("[data-sync-issue-dot]").count(),
});
const dialog = (page) => page.getByRole("dialog", { name: "Cloud sync result" });

describe("the empty list's sync", () => {
  it("an empty list with a stored key syncs 3500 ms after loading, then reloads the light list", () =>
    withClockPage("/zevuzoreduz", connected(ACCEPTED), async (page) => {
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await page.clock.runFor(100);
      const lightLoads = (await fakeCalls(page, "get_all_zevuzoreduz_summary_light")).length;
      // the bar's own first request (3000 ms) gave way to the list's
      await page.clock.runFor(3300);
      assert.equal((await fakeCalls(page, "merrow_run_initial_sync")).length, 0);
      await page.clock.runFor(400);
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "merrow_push_local_zevuzoreduz"), null, { timeout: WAIT_MS });
      assert.equal((await fakeCalls(page, "merrow_run_initial_sync")).length, 1);
      await page.waitForFunction((n) => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "get_all_zevuzoreduz_summary_light").length > n, lightLoads, { timeout: WAIT_MS });
      assert.equal((await fakeCalls(page, "save_setting")).filter((c) => c.args.key === "merrow.initialSyncAt").length, 1);
    }));

  it("without a key nothing is asked of the cloud", () =>
    withClockPage("/zevuzoreduz", { ...connected(ACCEPTED), merrow_get_api_key: ok(null) }, async (page) => {
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await page.clock.runFor(5000);
      assert.equal((await fakeCalls(page, "merrow_run_initial_sync")).length, 0);
      assert.deepEqual(await buttonFace(page), { state: "idle", title: "Sync now", label: "Sync cloud data now", disabled: false, dot: 0 });
    }));
});

describe("the sync button", () => {
  it("busy while its run waits, then synced; a double click shows the summary again", () =>
    withClockPage("/recipes", connected(ACCEPTED), async (page) => {
      assert.deepEqual(await buttonFace(page), { state: "idle", title: "Sync now", label: "Sync cloud data now", disabled: false, dot: 0 });
      await syncButton(page).click();
      // the run waits for the page to paint; the clock stands still
      await page.waitForFunction(() => document.querySelector("[data-sync-button]")?.getAttribute("data-sync-button") === "busy");
      assert.deepEqual(await buttonFace(page), { state: "busy", title: "Syncing cloud data…", label: "Cloud sync in progress", disabled: true, dot: 0 });
      await page.clock.runFor(300);
      await dialog(page).waitFor({ timeout: WAIT_MS });
      const face = await buttonFace(page);
      assert.match(face.title, /^Synced \d{1,2}:\d{2}( [AP]M)?\nDouble-click to view summary, click to sync now$/);
      assert.deepEqual({ ...face, title: undefined }, { state: "idle", title: undefined, label: "Sync cloud data now", disabled: false, dot: 0 });
      assert.deepEqual(
        await dialog(page).locator("[data-accepted-row]").evaluateAll((rows) => rows.map((r) => r.textContent)),
        ["sourceFiles3", "zevuzoreduz2"],
      );
      assert.deepEqual((await fakeCalls(page, "merrow_run_initial_sync")).length, 1);
      await page.getByRole("button", { name: "Close", exact: true }).click();
      await dialog(page).waitFor({ state: "detached", timeout: WAIT_MS });
      await syncButton(page).dispatchEvent("dblclick");
      await dialog(page).waitFor({ timeout: WAIT_MS });
      await page.getByRole("button", { name: "Close sync summary" }).click({ position: { x: 5, y: 5 } });
      await dialog(page).waitFor({ state: "detached", timeout: WAIT_MS });
      // Shift held: the double click does nothing
      await syncButton(page).dispatchEvent("dblclick", { shiftKey: true });
      assert.equal(await dialog(page).count(), 0);
    }));

  it("a skipped push: amber with a dot, and a click shows the summary instead of syncing", () =>
    withClockPage("/recipes", connected({ ok: false, skipped: true, reason: "push_endpoint_not_found", status: 404 }), async (page) => {
      await syncButton(page).click();
      await page.clock.runFor(300);
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog(page).locator("[data-sync-skipped]").textContent(), "Push skipped: push_endpoint_not_found");
      assert.match(await dialog(page).textContent(), /No rows accepted in this batch\./);
      await page.getByRole("button", { name: "Close", exact: true }).click();
      assert.deepEqual(await buttonFace(page), {
        state: "issues",
        title: "Last sync had issues — click for details",
        label: "Cloud sync had issues — view details",
        disabled: false,
        dot: 1,
      });
      await syncButton(page).click();
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.equal((await fakeCalls(page, "merrow_run_initial_sync")).length, 1);
    }));

  it("billing rows, no accepted rows, and the first 40 of 45 errors", () => {
    const errors = Array.from({ length: 45 }, (_, i) => ({ path: `zevuzoreduz[${i}]`, message: "rejected" }));
    const billing = { plan: "pro", overageAudPerHour: 9.5, overageSecondsThisBatch: 120, unbilledOverageSeconds: 7200, walletExhausted: true, subscriptionSecondsUsed: 36000, subscriptionSecondsRemaining: 1800 };
    return withClockPage("/recipes", connected({ accepted: { zevuzoreduz: 0 }, errors, billing }), async (page) => {
      await syncButton(page).click();
      await page.clock.runFor(300);
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.deepEqual(
        await dialog(page).locator("[data-billing-row]").evaluateAll((rows) => rows.map((r) => r.textContent)),
        ["planpro", "overage rateA$9.5/hr (weekly)", "overage this sync2 min", "pending overage2.0 hr", "Legacy wallet exhausted", "period usage10.0 hr · 0.5 hr left"],
      );
      assert.match(await dialog(page).textContent(), /No rows accepted in this batch\./);
      assert.equal(await dialog(page).locator("[data-sync-error]").count(), 40);
      assert.match(await dialog(page).textContent(), /…and 5 more/);
    });
  });

  it("a failed handshake shows its step in the summary", () =>
    withClockPage("/recipes", connected(ACCEPTED, { merrow_run_initial_sync: { ok: false, error: "unauthorized" } }), async (page) => {
      await syncButton(page).click();
      await page.clock.runFor(300);
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await dialog(page).locator("[data-sync-error]").textContent(), "sync manifest — unauthorized");
      assert.equal(await syncButton(page).getAttribute("data-sync-button"), "issues");
      assert.equal((await fakeCalls(page, "merrow_push_local_zevuzoreduz")).length, 0);
    }));
});

describe("the Admin entry", () => {
  it("shows for a platform administrator and opens the service's admin pages", () =>
    withClockPage("/recipes", connected(ACCEPTED, { merrow_get_status: ok({ isPlatformSuperAdmin: true }), merrow_get_base_url: ok("http://127.0.0.1:9/"), merrow_open_browser: ok(null) }), async (page) => {
      const admin = page.locator("[data-navbar-links]").getByRole("button", { name: "Admin" });
      await admin.waitFor({ timeout: WAIT_MS });
      await admin.click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "merrow_open_browser"));
      assert.deepEqual((await fakeCalls(page, "merrow_open_browser")).map((c) => c.args), [{ url: "http://127.0.0.1:9/admin" }]);
    }));

  it("stays hidden for other accounts", () =>
    withPageOn(shared.browser, "/recipes", connected(ACCEPTED), async ({ page }) => {
      await page.locator("[data-navbar-links]").waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "merrow_get_status"));
      assert.equal(await page.getByRole("button", { name: "Admin" }).count(), 0);
    }));
});
