// The account page in the real application, against the cloud service's fake: "Connect Account"
// pairs the device (the fake approves at its second poll), the page then shows "Connected to
// Merrow" and the forced first sync reaches the fake; the device page went once to the desktop
// browser, a stub that records what it is asked to open. A key the fake refuses is cleared when
// the page reads the status, and the page shows "Not connected to Merrow".
// Env: TAVIK_E2E_BINARY, HOME.
import { dirname } from 'node:path';
import assert from 'node:assert/strict';
import { INVOKE, check, startFakeMerrow, startTestKeyring, stubDesktopBrowser, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const ACCEPTED_KEY = 'mk_e2e_paired_key';
const CODE = 'ABCD-1234';

const browserStub = await stubDesktopBrowser(process.env.HOME);
const fake = await startFakeMerrow(dirname(dirname(binary)), ACCEPTED_KEY);
const { baseUrl, received } = fake;

const stopKeyring = await startTestKeyring();

const shownState = (wd) => wd.run('return document.querySelector("[data-account-state]")?.getAttribute("data-account-state") ?? null;');
const heading = (wd) => wd.run('return document.querySelector("[data-account-state] h3")?.firstChild?.textContent ?? null;');
async function openAccountPage(wd) {
  await wd.navigate('tavik://localhost/settings/account');
  // settled: a card past "checking" with its heading drawn (one read could fall between renders)
  await until('the account page settled', async () => (await shownState(wd)) !== 'checking' && (await heading(wd)) !== null, 20000);
}

try {
  await withSession(binary, async (wd) => {
    await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));

    await check('"Connect Account": the fake approves, the page shows "Connected to Merrow" and the first sync runs', async () => {
      await openAccountPage(wd);
      assert.equal(await heading(wd), 'Not connected to Merrow');
      await wd.run('for (const b of document.querySelectorAll("button")) if (b.textContent === "Connect Account") b.click();');
      await until('the waiting card', async () => (await shownState(wd)) === 'linking', 10000);
      await until('the connected card', async () => (await heading(wd)) === 'Connected to Merrow', 30000);
      const key = await wd.runAsync(INVOKE, ['merrow_get_api_key', {}]);
      assert.equal(key.value, ACCEPTED_KEY);
      await until('the manifest read and a batch push', () => received.includes('POST /api/v1/sync/batch'), 30000);
      assert.ok(received.indexOf('GET /api/v1/sync/manifest') < received.indexOf('POST /api/v1/sync/batch'), received.join(', '));
      // the core opens the device page; the page itself opens none
      assert.deepEqual(browserStub.opened(), [`${baseUrl}/settings/devices?code=${CODE}`]);
    });

    await check('a 401 on the status clears the key and shows "Not connected to Merrow"', async () => {
      const stored = await wd.runAsync(INVOKE, ['merrow_store_api_key', { key: 'mk_revoked' }]);
      assert.equal(stored.ok, true, stored.error);
      await openAccountPage(wd);
      assert.equal(await heading(wd), 'Not connected to Merrow');
      const key = await wd.runAsync(INVOKE, ['merrow_get_api_key', {}]);
      assert.deepEqual(key, { ok: true, value: null });
    });
  }, { env: { MERROW_BASE_URL: baseUrl, PATH: `${browserStub.dir}:${process.env.PATH}` } });
} finally {
  stopKeyring();
  fake.stop();
}
