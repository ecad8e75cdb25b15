// The application frame in headless Chromium with a fake shell bridge: routes, redirects, the
// navigation bar, the menu bridge, key handling, drops and the open listeners.
// browser tier: alone (the first render is held to a time bound)
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { emitCoreEvent, fakeCalls, holdWallClock, screenshotDir, START_REPLIES, useSharedBrowser, WAIT_MS, withPageOn } from "./harness.mjs";

const shared = useSharedBrowser();
const withPage = (path, replies, body, options) => withPageOn(shared.browser, path, replies, body, options);

async function waitForPath(page, path) {
  await page.waitForURL((url) => url.pathname === path, { timeout: WAIT_MS });
}

describe("routes", { concurrency: true }, () => {
  const cases = [
    // the main window starts at "/" and lands on the list, replacing the history entry
    { what: "root", path: "/", lands: "/zevuzoreduz", selector: "[data-list-page]" },
    { what: "settings", path: "/settings", lands: "/settings/zevuzoreduz", heading: "Transcript Settings" },
    // the audio-player path opens the editor (its audio-first setup: below, alone)
    { what: "audio player", path: "/audio-player/x", lands: "/zevuzoreduz/x", selector: '[data-transcript-editor-page="x"]' },
    { what: "editor", path: "/zevuzoreduz/abc", lands: "/zevuzoreduz/abc", selector: '[data-transcript-editor-page="abc"]' },
    { what: "recipes", path: "/recipes", lands: "/recipes", selector: "[data-recipes-page]" },
    { what: "user settings", path: "/settings/user", lands: "/settings/user", heading: "User Settings" },
    { what: "account", path: "/settings/account", lands: "/settings/account", heading: "Account" },
  ];
  for (const c of cases) {
    it(c.what, () =>
      withPage(c.path, START_REPLIES, async ({ page, pathOf }) => {
        const shown = c.heading ? page.getByRole("heading", { level: 1, name: c.heading, exact: true }) : page.locator(c.selector);
        await shown.waitFor({ timeout: WAIT_MS });
        assert.equal(pathOf(), c.lands);
        if (c.path !== c.lands) {
          // a redirect replaces the entry: the history holds the blank start page and this one
          assert.equal(await page.evaluate(() => history.length), 2);
        }
      }),
    );
  }

  it("an unknown path renders no page, but the frame still runs", () =>
    withPage("/nowhere", START_REPLIES, async ({ page }) => {
      await page.locator(".App").waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator("[data-placeholder-page]").count(), 0);
    }));
});

// Alone, because the pages of one browser share their storage and every editor writes the flag.
describe("audio-first setup", () => {
  it("the audio-player path stores the listen trail as off", () =>
    withPage("/audio-player/x", START_REPLIES, async ({ page }) => {
      await page.locator('[data-transcript-editor-page="x"]').waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => localStorage.getItem("tavik-proofreader-listen-trail") === "0", null, { timeout: WAIT_MS });
    }));
});

describe("list route", { concurrency: true }, () => {
  it("renders at once in the dark theme, with the core's answer", () =>
    withPage("/zevuzoreduz", START_REPLIES, async ({ page }) => {
      const started = Date.now();
      await page.locator("[data-list-page]").waitFor({ timeout: WAIT_MS });
      // a normal start does not wait for the golden-run poll (40 × 250 ms)
      assert.ok(Date.now() - started < 5000, `first render took ${Date.now() - started} ms`);
      const colours = await page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        text: getComputedStyle(document.body).color,
        primary: getComputedStyle(document.documentElement).getPropertyValue("--primary").trim(),
        navbarHeight: document.documentElement.style.getPropertyValue("--app-navbar-height"),
      }));
      assert.deepEqual(colours, {
        body: "rgb(46, 46, 46)",
        text: "rgb(248, 250, 252)",
        primary: "0 95% 26%",
        navbarHeight: "48px",
      });
      const fetches = await page.evaluate(() =>
        performance.getEntriesByType("resource").filter((e) => e.name.includes("golden-request")).length,
      );
      assert.equal(fetches, 0);
      // the pulsing "Working" dot runs for ever; every other animation has to settle
      await page.waitForFunction(() =>
        document.getAnimations().every((a) => a.playState === "finished" || a.effect?.getTiming().iterations === Infinity),
      );
      await mkdir(screenshotDir, { recursive: true });
      await page.screenshot({ path: join(screenshotDir, "list-dark.png") });
    }));

  it("outside the shell the list shows at once, with nothing to browse", () =>
    withPage("/", undefined, async ({ page }) => {
      await page.getByText("Open a folder to start browsing.").waitFor({ timeout: WAIT_MS });
    }));
});

describe("navigation bar", { concurrency: true }, () => {
  it("hides on a 50 px scroll down and returns on a scroll up of more than 10 px", () =>
    withPage("/recipes", START_REPLIES, async ({ page }) => {
      const bar = page.locator("[data-app-navbar]");
      await bar.waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => {
        const filler = document.createElement("div");
        filler.style.height = "3000px";
        document.querySelector("[data-app-main]").append(filler);
      });
      const visibleAfter = async (y) => {
        await page.evaluate((top) => window.scrollTo(0, top), y);
        await page.waitForFunction((top) => window.scrollY === top, y);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        return bar.getAttribute("data-visible");
      };
      assert.equal(await visibleAfter(5), "true");
      assert.equal(await visibleAfter(55), "false");
      assert.equal(await visibleAfter(44), "true");
    }));

  it("links outside the editor, the editor header on it", () =>
    withPage("/recipes", START_REPLIES, async ({ page }) => {
      const links = page.locator("[data-navbar-links] a");
      await links.first().waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await links.allTextContents(), ["Zevuzoreduz", "Recipes", "Settings"]);
      assert.equal(await page.locator('[data-navbar-links] a[aria-current="page"]').textContent(), "Recipes");
      assert.equal(await page.getByTitle("Desktop version 2.3.7").textContent(), "v2.3.7");
      await page.getByRole("link", { name: "Zevuzoreduz" }).click();
      await waitForPath(page, "/zevuzoreduz");
    }));

  it("on the editor the header chips show the defaults", () =>
    withPage("/zevuzoreduz/t1", START_REPLIES, async ({ page }) => {
      const header = page.locator("[data-navbar-editor-header]");
      await header.waitFor({ timeout: WAIT_MS });
      assert.match(await header.textContent(), /Proofreader.*Duration --:--.*Uploaded Unknown.*Status Active/);
      assert.equal(await page.locator("[data-navbar-links]").count(), 0);
    }));
});

describe("native menu bridge", { concurrency: true }, () => {
  it('"view-recipes" navigates to /recipes; "Close Transcript" follows the route', () =>
    withPage("/zevuzoreduz/t1", START_REPLIES, async ({ page }) => {
      await page.locator("[data-transcript-editor-page]").waitFor({ timeout: WAIT_MS });
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("menu-action") > 0);
      await emitCoreEvent(page, "menu-action", "view-recipes");
      await waitForPath(page, "/recipes");
      await page.waitForFunction(
        () => globalThis.__tavikFakeBridge.calls.filter((c) => c.name === "menu_set_item_enabled").length >= 2,
      );
      const enabling = (await fakeCalls(page, "menu_set_item_enabled")).map((c) => c.args);
      // enabled on entering the editor, disabled on leaving it
      assert.deepEqual(enabling.at(0), { id: "file-close-transcript", enabled: true });
      assert.deepEqual(enabling.at(-1), { id: "file-close-transcript", enabled: false });
      // one subscription at a time, even across page changes
      assert.equal(await page.evaluate(() => globalThis.__tavikFakeBridge.listenerCount("menu-action")), 1);
    }));

  it('"view-shortcuts" opens the shortcuts panel', () =>
    withPage("/zevuzoreduz", START_REPLIES, async ({ page }) => {
      await page.waitForFunction(() => globalThis.__tavikFakeBridge.listenerCount("menu-action") > 0);
      await emitCoreEvent(page, "menu-action", "view-shortcuts");
      await page.locator('[data-shortcuts-overlay="shortcuts"]').waitFor({ timeout: WAIT_MS });
      assert.ok(await page.getByText("Proofreader keyboard shortcuts").isVisible());
    }));
});

describe("keys", { concurrency: true }, () => {
  it("Backspace never navigates back outside a text entry, and still edits inside one", () =>
    withPage("/zevuzoreduz", START_REPLIES, async ({ page }) => {
      await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => {
        globalThis.__backspaces = [];
        window.addEventListener("keydown", (e) => e.key === "Backspace" && globalThis.__backspaces.push(e.defaultPrevented));
        const field = document.createElement("input");
        field.id = "probe-field";
        document.querySelector("[data-app-main]").append(field);
      });
      await page.locator("body").click({ position: { x: 600, y: 700 } });
      await page.keyboard.press("Backspace");
      await page.locator("#probe-field").fill("ab");
      await page.locator("#probe-field").press("Backspace");
      assert.deepEqual(await page.evaluate(() => globalThis.__backspaces), [true, false]);
      assert.equal(await page.locator("#probe-field").inputValue(), "a");
    }));

  it("Shift+? types a \"?\" in a text field and opens the shortcuts panel outside one; Ctrl+, the playback tab", () =>
    withPage("/zevuzoreduz", START_REPLIES, async ({ page }) => {
      await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
      await page.evaluate(() => {
        const field = document.createElement("input");
        field.id = "probe-field";
        document.querySelector("[data-app-main]").append(field);
      });
      await page.locator("#probe-field").press("Shift+?");
      assert.equal(await page.locator("#probe-field").inputValue(), "?");
      assert.equal(await page.locator("[data-shortcuts-overlay]").count(), 0);
      await page.locator("#probe-field").blur();
      await page.keyboard.press("Shift+?");
      await page.locator('[data-shortcuts-overlay="shortcuts"]').waitFor({ timeout: WAIT_MS });
      await page.getByRole("button", { name: "Close", exact: true }).click();
      await page.locator("#probe-field").focus();
      await page.keyboard.press("Control+,");
      await page.locator('[data-shortcuts-overlay="playback"]').waitFor({ timeout: WAIT_MS });
      assert.ok(await page.getByText("Playback Settings").isVisible());
    }));
});

describe("files handed to the window", { concurrency: true }, () => {
  it("a dropped package opens and its transcript shows; a PNG is left out", () =>
    withPage(
      "/zevuzoreduz",
      {
        ...START_REPLIES,
        "plugin:drop|take_paths": { ok: true, value: ["/home/u/hearing.tavik", "/home/u/cover.png"] },
        open_transcript_from_tavik_package: { ok: true, value: "t5" },
      },
      async ({ page }) => {
        await page.locator("[data-app-navbar]").waitFor({ timeout: WAIT_MS });
        await page.evaluate(() => {
          const data = new DataTransfer();
          data.items.add(new File(["x"], "hearing.tavik"));
          data.items.add(new File(["x"], "cover.png"));
          window.dispatchEvent(new DragEvent("dragenter", { dataTransfer: data, cancelable: true }));
          globalThis.__drop = data;
        });
        const overlay = page.locator("[data-drop-overlay]");
        await overlay.waitFor({ timeout: WAIT_MS });
        assert.match(await overlay.textContent(), /Drop Audio Files Here/);
        await page.evaluate(() =>
          window.dispatchEvent(new DragEvent("drop", { dataTransfer: globalThis.__drop, cancelable: true })),
        );
        await waitForPath(page, "/zevuzoreduz/t5");
        assert.equal(await overlay.count(), 0);
        assert.deepEqual(
          (await fakeCalls(page, "open_transcript_from_tavik_package")).map((c) => c.args),
          [{ tavikPath: "/home/u/hearing.tavik" }],
        );
      },
    ));

  it("a package given on the command line opens once, though asked at mount and after navigating", () =>
    withPage(
      "/",
      {
        ...START_REPLIES,
        take_pending_tavik_open_paths: [
          { ok: true, value: ["/p/h.tavik"] },
          { ok: true, value: ["/p/h.tavik"] },
          { ok: true, value: [] },
        ],
        open_transcript_from_tavik_package: { ok: true, value: "t7" },
      },
      async ({ page }) => {
        await waitForPath(page, "/zevuzoreduz/t7");
        await page.locator("[data-transcript-editor-page]").waitFor({ timeout: WAIT_MS });
        await page.waitForFunction(() => globalThis.__tavikFakeBridge.calls.filter((x) => x.name === "take_pending_tavik_open_paths").length >= 2);
        assert.equal((await fakeCalls(page, "open_transcript_from_tavik_package")).length, 1);
      },
      // the repeat within 400 ms, however long the navigation takes here
      { init: holdWallClock },
    ));
});

describe("entry document", { concurrency: true }, () => {
  it("carries the dark theme, the title and one root element", () =>
    withPage("/", undefined, async ({ page }) => {
      const facts = await page.evaluate(() => ({
        title: document.title,
        lang: document.documentElement.lang,
        htmlClass: document.documentElement.className,
        bodyClass: document.body.className,
        viewport: document.querySelector('meta[name="viewport"]')?.getAttribute("content"),
        roots: document.querySelectorAll("#root").length,
        modules: [...document.querySelectorAll('script[type="module"]')].map((s) => s.crossOrigin),
        sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.crossOrigin),
      }));
      assert.deepEqual(facts, {
        title: "KESTRIN",
        lang: "en",
        htmlClass: "dark",
        bodyClass: "dark bg-background text-foreground",
        viewport: "width=device-width, initial-scale=1.0",
        roots: 1,
        modules: ["anonymous"],
        sheets: ["anonymous"],
      });
    }));

  it("the fallback golden-run request is exactly {}", async () => {
    const response = await fetch(`${shared.browser.server.url}/golden-request.json?x=1`);
    assert.equal(response.status, 200);
    assert.equal(await response.text(), "{}");
  });
});
