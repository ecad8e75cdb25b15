// The account page and the cloud address switch in headless Chromium with a fake shell bridge:
// the page's states and texts, the pairing, the plan card's time forms, a failed usage read, and
// the switch's locked notice in a development build of the pages (built here into a temp folder)
// while the product build has no switch at all.
// browser tier: alone (its pages' clock stands still from the start, and a start starved of the cores never ends)
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { fakeCalls, START_REPLIES, startBrowser, useSharedBrowser, WAIT_MS, withPausedClockPage } from "./harness.mjs";

const shared = useSharedBrowser();
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const ok = (value) => ({ ok: true, value });
const fail = (error) => ({ ok: false, error });
const PRODUCTION = "https://app.merrow.io";

const LINK = { code: "ABCD-1234", pollUrl: "http://127.0.0.1:9/api/auth/desktop/poll?code=ABCD-1234", expiresAt: "2030-01-01T09:05:00.000Z" };
const STATUS = { isPlatformSuperAdmin: false, teamName: "Team from status", memberCount: 3 };
const BILLING = {
  orgName: "Court Reporters Pty",
  planDisplayName: "Professional",
  hasActiveSubscription: true,
  subscriptionIncludedHours: 10,
  subscriptionSecondsUsed: 90, // minutes with one decimal
  subscriptionSecondsRemaining: 9000, // hours with two decimals
  unbilledOverageSeconds: 0,
  audioHourOverageRateAud: 4.5,
};

/** A device in the given cloud state; the base address starts at production. */
const account = (more = {}) => ({
  ...START_REPLIES,
  merrow_get_base_url: ok(PRODUCTION),
  merrow_set_base_url: ok(null),
  merrow_get_api_key: ok("mk_1"),
  merrow_get_status: ok(STATUS),
  merrow_get_billing: ok(BILLING),
  merrow_clear_api_key: ok(null),
  merrow_store_api_key: ok(null),
  merrow_open_browser: ok(null),
  merrow_link_device: ok(LINK),
  ...more,
});

/** Runs inside the page after the fake bridge: the key answers what was last stored or cleared. */
function keepApiKey(initial) {
  const bridge = globalThis.__tavikBridge;
  const answer = bridge.invoke.bind(bridge);
  let key = initial;
  bridge.invoke = (name, args) => {
    const reply = answer(name, args);
    if (name === "merrow_get_api_key") return reply.then(() => key);
    if (name === "merrow_store_api_key") return reply.then((value) => ((key = args.key), value));
    if (name === "merrow_clear_api_key") return reply.then((value) => ((key = null), value));
    return reply;
  };
}

const withPage = (browser, path, replies, body, { key } = {}) =>
  withPausedClockPage(browser, path, replies, body, { time: "2030-01-01T09:00:00Z", initScripts: key === undefined ? [] : [[keepApiKey, key]] });
const accountPage = (replies, body, options) => withPage(shared.browser, "/settings/account", replies, body, options);
const shownState = (page, state) => page.locator(`[data-account-state="${state}"]`).waitFor({ timeout: WAIT_MS });
const textOf = async (page, state) => (await page.locator(`[data-account-state="${state}"]`).innerText()).replace(/\s+/g, " ").trim();

describe("account page", () => {
  it("without a key: the disconnected card, and a stored local override reset to production", () =>
    accountPage(account({ merrow_get_api_key: ok(null), merrow_get_base_url: [ok("http://localhost:3000/"), ok(PRODUCTION)] }), async (page) => {
      await shownState(page, "disconnected");
      assert.equal(await page.getByRole("heading", { level: 1 }).textContent(), "Account");
      assert.equal(await page.getByText("Connect this desktop app to your production merrow.io account to sync transcripts.").count(), 1);
      assert.equal(await textOf(page, "disconnected"), "Not connected to MerrowOffline Link this device to sync projects and transcripts with merrow.io. Connect Account");
      assert.equal(await page.getByRole("link", { name: "merrow.io" }).getAttribute("href"), PRODUCTION);
      assert.deepEqual((await fakeCalls(page, "merrow_set_base_url")).map((c) => c.args), [{ url: "" }]);
      assert.equal((await fakeCalls(page, "merrow_get_status")).length, 0);
    }));

  it("pairing: the waiting card with the code, then the approval connects and shows the account", () =>
    accountPage(
      account({
        merrow_poll_link: [ok({ status: "pending" }), ok({ status: "approved", apiKey: "mk_new" })],
      }),
      async (page) => {
        await shownState(page, "disconnected");
        await page.getByRole("button", { name: "Connect Account" }).click();
        await shownState(page, "linking");
        const waiting = await textOf(page, "linking");
        assert.match(waiting, /^Approve in your browserWaiting Your browser has been opened to merrow\.io\. Log in or create an account — the device code is already filled in for you\. Once you confirm, this window connects automatically\./);
        assert.match(waiting, /Waiting for approval… Cancel$/);
        await page.getByText("Browser didn't open? Enter this code manually").click();
        assert.equal(await page.locator("[data-link-code]").getAttribute("title"), "Click to copy");
        assert.match(await page.locator("[data-link-code]").innerText(), /^ABCD-1234/);
        const expiry = await page.evaluate((at) => new Date(at).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }), LINK.expiresAt);
        assert.match(await textOf(page, "linking"), new RegExp(`Go to https://app\\.merrow\\.io/settings/devices and enter the code above\\. Expires ${expiry}\\.`));
        assert.equal(await page.getByRole("link", { name: `${PRODUCTION}/settings/devices` }).getAttribute("href"), `${PRODUCTION}/settings/devices`);
        // the core opens the device page as it answers the link: the page opens no second one
        assert.deepEqual(await fakeCalls(page, "merrow_open_browser"), []);
        await page.clock.runFor(5000);
        await shownState(page, "connected");
        assert.deepEqual((await fakeCalls(page, "merrow_store_api_key")).map((c) => c.args), [{ key: "mk_new" }]);
        assert.match(await textOf(page, "connected"), /^Connected to MerrowConnected This device is linked to your merrow\.io account\./);
      },
      { key: null },
    ));

  it("connected: workspace from billing, team members, and the plan card's time forms", () =>
    accountPage(account(), async (page) => {
      await page.locator("[data-plan-card]").waitFor({ timeout: WAIT_MS });
      const text = await textOf(page, "connected");
      assert.match(text, /Workspace Court Reporters Pty Team members 3/);
      assert.match(text, /Plan Professional/);
      assert.equal(await page.locator("[data-plan-included]").textContent(), "Included audio this period (1.5 min / 10.00 hr)");
      assert.equal(await page.locator("[data-plan-remaining]").textContent(), "2.50 hr remaining this billing period");
      assert.match(text, /Extra hours beyond your plan: A\$4\.5\/audio hour, billed weekly/);
      assert.equal(await page.locator("[data-plan-overage]").count(), 0);
    }));

  it('an overage of nothing reads "0 hr" only where it is shown: a used time of none', () =>
    accountPage(account({ merrow_get_billing: ok({ ...BILLING, subscriptionSecondsUsed: null, unbilledOverageSeconds: 7200 }) }), async (page) => {
      await page.locator("[data-plan-card]").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator("[data-plan-included]").textContent(), "Included audio this period (0 hr / 10.00 hr)");
      assert.equal(await page.locator("[data-plan-overage]").textContent(), "Pending overage 2.00 hr");
    }));

  it('a failed billing read: "Could not load usage (…)" beside a connected status', () =>
    accountPage(account({ merrow_get_billing: fail("billing down") }), async (page) => {
      await page.locator("[data-usage-error]").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator("[data-usage-error]").textContent(), "Could not load usage (billing down)");
      assert.match(await textOf(page, "connected"), /^Connected to Merrow/);
      // no billing: the workspace falls back to the status's team
      assert.match(await textOf(page, "connected"), /Workspace Team from status/);
    }));

  it("a refused key is cleared and the page shows the disconnected card", () =>
    accountPage(account({ merrow_get_status: fail("unauthorized") }), async (page) => {
      await shownState(page, "disconnected");
      assert.equal((await fakeCalls(page, "merrow_clear_api_key")).length, 1);
    }));

  it('"not_connected" leaves the key; another failure shows the error, and "Try again" the disconnected card', async () => {
    await accountPage(account({ merrow_get_status: fail("not_connected") }), async (page) => {
      await shownState(page, "disconnected");
      assert.equal((await fakeCalls(page, "merrow_clear_api_key")).length, 0);
    });
    await accountPage(account({ merrow_get_status: fail("service unavailable") }), async (page) => {
      await shownState(page, "error");
      assert.equal(await textOf(page, "error"), "Something went wrong service unavailable Try again");
      await page.getByRole("button", { name: "Try again" }).click();
      await shownState(page, "disconnected");
    });
  });

  it('"Disconnect this device" clears the key; "Manage billing" opens the billing page', () =>
    accountPage(account({ merrow_get_billing: ok({ ...BILLING, billingUrl: "https://pay.example.test/b" }) }), async (page) => {
      await page.getByRole("button", { name: "Manage billing" }).click();
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.some((c) => c.name === "merrow_open_browser"), null, { timeout: WAIT_MS });
      assert.deepEqual((await fakeCalls(page, "merrow_open_browser")).map((c) => c.args.url), ["https://pay.example.test/b"]);
      await page.getByRole("button", { name: "Disconnect this device" }).click();
      await shownState(page, "disconnected");
      assert.equal((await fakeCalls(page, "merrow_clear_api_key")).length, 1);
    }));

  it("a key the keyring kept: disconnecting, or a refused key, shows the core's text instead of a disconnected card", async () => {
    const kept = "This device's key was cleared here, but it could not be removed from the desktop's keyring (secret service), so it may come back once the keyring is reachable: no bus";
    await accountPage(account({ merrow_clear_api_key: fail(kept) }), async (page) => {
      await page.getByRole("button", { name: "Disconnect this device" }).click();
      await shownState(page, "error");
      assert.equal(await textOf(page, "error"), `Something went wrong ${kept} Try again`);
      assert.equal(await page.locator('[data-account-state="disconnected"], [data-account-state="connected"]').count(), 0);
    });
    await accountPage(account({ merrow_get_status: fail("unauthorized"), merrow_clear_api_key: fail(kept) }), async (page) => {
      await shownState(page, "error");
      assert.equal(await textOf(page, "error"), `Something went wrong ${kept} Try again`);
      assert.equal((await fakeCalls(page, "merrow_clear_api_key")).length, 1);
    });
  });

  it("a failed pairing request shows its message, and Try again pairs anew", () =>
    accountPage(account({ merrow_get_api_key: ok(null), merrow_link_device: [fail("service offline"), ok(LINK)], merrow_poll_link: ok({ status: "pending" }) }), async (page) => {
      await page.getByRole("button", { name: "Connect Account" }).click();
      await shownState(page, "error");
      assert.equal(await textOf(page, "error"), "Something went wrong service offline Try again");
      await page.getByRole("button", { name: "Try again" }).click();
      await shownState(page, "linking");
      await page.getByRole("button", { name: "Cancel" }).click();
      await shownState(page, "disconnected");
    }));
});

describe("cloud address switch", () => {
  let devBrowser;
  let devDist;
  before(async () => {
    devDist = await mkdtemp(join(tmpdir(), "tavik-dev-dist-"));
    execFileSync("npx", ["--no-install", "vite", "build", "--outDir", devDist, "--emptyOutDir", "--logLevel", "warn"], {
      cwd: uiDir,
      env: { ...process.env, TAVIK_DEV_BUILD: "1" },
      stdio: "inherit",
    });
    devBrowser = await startBrowser(devDist);
  });
  after(async () => {
    await devBrowser?.stop();
    if (devDist) await rm(devDist, { recursive: true, force: true });
  });

  const locked = account({ merrow_get_base_url: ok("http://127.0.0.1:9") });

  it("a development build: the badge, and the locked notice for 3500 ms", () =>
    withPage(devBrowser, "/zevuzoreduz", locked, async (page) => {
      const badge = page.locator("[data-api-badge]");
      await badge.waitFor({ timeout: WAIT_MS });
      assert.equal(await badge.textContent(), "API: http://127.0.0.1:9");
      assert.equal(await badge.getAttribute("title"), "Merrow API endpoint (not production). Cmd/Ctrl+Shift+U to toggle.");
      await page.keyboard.press("Control+Shift+U");
      const toast = page.locator("[data-api-toast]");
      await toast.waitFor({ timeout: WAIT_MS });
      assert.equal(await toast.textContent(), "API URL locked by MERROW_BASE_URL env var (http://127.0.0.1:9)");
      assert.equal(await toast.getAttribute("data-api-toast"), "warn");
      assert.deepEqual((await fakeCalls(page, "merrow_set_base_url")).map((c) => c.args), [{ url: "http://localhost:3000" }]);
      await page.clock.runFor(3600);
      await toast.waitFor({ state: "detached", timeout: WAIT_MS });
    }));

  it("a product build has no switch: the shortcut does nothing and no badge shows", () =>
    withPage(shared.browser, "/zevuzoreduz", locked, async (page) => {
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      await page.keyboard.press("Control+Shift+U");
      await page.clock.runFor(200);
      assert.equal(await page.locator("[data-api-badge], [data-api-toast]").count(), 0);
      assert.equal((await fakeCalls(page, "merrow_set_base_url")).length, 0);
    }));
});
