// The cloud sync in the real application, against the cloud service's fake: a stored key and a
// click on the navigation bar's sync button make the fake receive the manifest read and a batch
// push, and the button then reads "Synced HH:MM"; a key the fake refuses shows the failed step in
// the summary dialog. The desktop browser is a stub that only records what it was asked to open.
// Env: TAVIK_E2E_BINARY, HOME.
import { dirname } from 'node:path';
import assert from 'node:assert/strict';
import { INVOKE, check, startFakeMerrow, startTestKeyring, stubDesktopBrowser, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const ACCEPTED_KEY = 'mk_e2e_device_key';

const browserStub = await stubDesktopBrowser(process.env.HOME);
const fake = await startFakeMerrow(dirname(dirname(binary)), ACCEPTED_KEY);
const { baseUrl, received } = fake;

const stopKeyring = await startTestKeyring();

const BUTTON = 'const b = document.querySelector("[data-sync-button]");';
const buttonState = () => `${BUTTON} return b && { state: b.getAttribute("data-sync-button"), title: b.title };`;

try {
  await withSession(binary, async (wd) => {
    await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
    // the empty list's request (3500 ms) and the bar's first one have found no key and skipped
    await new Promise((r) => setTimeout(r, 4500));
    assert.deepEqual(received, []);

    await check('a stored key and a click: the manifest read, a batch push, and "Synced HH:MM"', async () => {
      const stored = await wd.runAsync(INVOKE, ['merrow_store_api_key', { key: ACCEPTED_KEY }]);
      assert.equal(stored.ok, true, stored.error);
      await wd.run(`${BUTTON} b.click();`);
      const state = await until('the synced button', async () => {
        const s = await wd.run(buttonState());
        return s?.state === 'idle' && s.title.startsWith('Synced') && s;
      }, 30000);
      assert.match(state.title, /^Synced \d{1,2}:\d{2}( [AP]M)?\nDouble-click to view summary, click to sync now$/);
      assert.deepEqual(received, ['GET /api/v1/sync/manifest', 'POST /api/v1/sync/batch']);
      const marker = await wd.runAsync(INVOKE, ['get_setting', { key: 'merrow.initialSyncAt' }]);
      assert.match(String(marker.value), /^\d{4}-\d{2}-\d{2}T/);
    });

    await check('a key the service refuses: issues, and "manifest — unauthorized" in the summary', async () => {
      await wd.run('for (const b of document.querySelectorAll("button")) if (b.textContent === "Close") b.click();');
      const stored = await wd.runAsync(INVOKE, ['merrow_store_api_key', { key: 'mk_revoked' }]);
      assert.equal(stored.ok, true, stored.error);
      const before = received.length;
      await wd.run(`${BUTTON} b.click();`);
      await until('the issues state', async () => (await wd.run(buttonState()))?.state === 'issues', 30000);
      assert.deepEqual(received.slice(before), ['GET /api/v1/sync/manifest']);
      const text = await until('the summary dialog', () => wd.run('return document.querySelector("[data-sync-error]")?.textContent;'), 10000);
      assert.equal(text, 'sync manifest — unauthorized');
    });
  }, { env: { MERROW_BASE_URL: baseUrl, PATH: `${browserStub.dir}:${process.env.PATH}` } });
} finally {
  stopKeyring();
  fake.stop();
}
