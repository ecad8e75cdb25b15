// The built pages in headless Chromium, with a fake shell bridge answering from a table.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { serveDist } from "./serveDist.mjs";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const screenshotDir = process.env.SCREENSHOT_DIR ?? join(uiDir, "test-results");
const WAIT_MS = 15_000;

// Without the background-networking flags Chromium keeps dialling out, and this machine has no
// network beyond the loopback.
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

let server;
let profileDir;
let context;

before(async () => {
  server = await serveDist(join(uiDir, "dist"));
  profileDir = await mkdtemp(join(tmpdir(), "tavik-chromium-"));
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1200, height: 800 },
  });
  // The pages must never reach past the loopback server.
  await context.route(
    (url) => !url.href.startsWith(server.url),
    (route) => route.abort(),
  );
});

after(async () => {
  await context?.close();
  await server?.close();
  if (profileDir) await rm(profileDir, { recursive: true, force: true });
});

/** Opens a path in a fresh page, with the fake bridge when replies are given. */
async function openPage(path, replies) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("requestfailed", (request) => errors.push(`request failed: ${request.url()}`));
  if (replies) await page.addInitScript(installFakeBridge, replies);
  const response = await page.goto(server.url + path);
  assert.equal(response?.status(), 200);
  return { page, errors };
}

async function statusLine(page, kind) {
  const line = page.locator(`[data-testid=core-status][data-status=${kind}]`);
  await line.waitFor({ timeout: WAIT_MS });
  return line.textContent();
}

describe("first page", () => {
  const cases = [
    {
      // inside the shell the page shows the core's answer to the probe, asked once with {}
      what: "inside the shell",
      path: "/",
      replies: { probe_speech_vad: { ok: true, value: true } },
      kind: "answered",
      line: "core answered probe_speech_vad: true",
      calls: [{ name: "probe_speech_vad", args: {} }],
      screenshot: "first-page.png",
    },
    {
      // in a plain browser it says so and calls nothing
      what: "outside the shell",
      path: "/",
      kind: "outside",
      line: "running outside the desktop shell",
      screenshot: "first-page-outside.png",
    },
    {
      // the core's rejection text is shown as it came
      what: "core refuses",
      path: "/",
      replies: {},
      kind: "failed",
      line: "core did not answer: Command probe_speech_vad not found",
    },
    {
      // a route opened in a second window (extensionless path, query) starts the same interface
      what: "nested route",
      path: "/zevuzoreduz/abc?tab=2",
      replies: { probe_speech_vad: { ok: true, value: true } },
      kind: "answered",
      line: "core answered probe_speech_vad: true",
    },
  ];

  for (const c of cases) {
    it(c.what, async () => {
      const { page, errors } = await openPage(c.path, c.replies);
      try {
        assert.equal(await statusLine(page, c.kind), c.line);
        assert.equal(await page.locator("h1").textContent(), "Tavik Zevuzoreduz");
        assert.equal(await page.getByTestId("product-version").textContent(), "version 2.3.7");
        if (c.calls) assert.deepEqual(await page.evaluate(() => globalThis.__tavikFakeBridge.calls), c.calls);
        if (c.screenshot) {
          await mkdir(screenshotDir, { recursive: true });
          await page.screenshot({ path: join(screenshotDir, c.screenshot) });
        }
        assert.deepEqual(errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe("entry document", () => {
  it("carries the dark theme, the title and one root element", async () => {
    const { page } = await openPage("/");
    try {
      const facts = await page.evaluate(() => ({
        title: document.title,
        lang: document.documentElement.lang,
        htmlClass: document.documentElement.className,
        bodyClass: document.body.className,
        viewport: document.querySelector('meta[name="viewport"]')?.getAttribute("content"),
        roots: document.querySelectorAll("#root").length,
        modules: [...document.querySelectorAll('script[type="module"]')].map((s) => s.crossOrigin),
        sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.crossOrigin),
        background: getComputedStyle(document.body).backgroundColor,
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
        // the theme's background token reached the body: the stylesheet loaded and applies
        background: "rgb(11, 15, 23)",
      });
    } finally {
      await page.close();
    }
  });

  it("the fallback golden-run request is exactly {}", async () => {
    const response = await fetch(`${server.url}/golden-request.json?x=1`);
    assert.equal(response.status, 200);
    assert.equal(await response.text(), "{}");
  });
});
