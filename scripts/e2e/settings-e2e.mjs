// The user settings page in the real application: an e-mail typed and saved there is shown again
// after a restart. Alerts are recorded instead of shown, so the driver is never blocked by one.
// The save sends the (empty) tokens too, which go to the secret service: the script brings an
// unlocked keyring of its own, as a desktop session has one.
// Env: TAVIK_E2E_BINARY, HOME.
import assert from 'node:assert/strict';
import { INVOKE, check, startTestKeyring, typeInto, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const EMAIL = 'reporter@court.test';

const openUserPage = async (wd) => {
  await wd.navigate('tavik://localhost/settings/user');
  await until('the user settings page', () => wd.run('return !!document.querySelector("[data-settings-shell] input[type=email]");'));
};
const emailShown = (wd) => wd.run('return document.querySelector("input[type=email]").value;');

const stopKeyring = await startTestKeyring();
try {
  await withSession(binary, async (wd) => {
    await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));

    await check('an e-mail saved on the user page is there after a restart', async () => {
      await openUserPage(wd);
      await wd.run('window.__alerts = []; window.alert = (text) => window.__alerts.push(String(text));');
      await typeInto(wd, 'input[type=email]', EMAIL);
      await wd.run(`for (const b of document.querySelectorAll('button')) if (b.textContent === 'Save Settings') b.click();`);
      const notice = await until('the save notice', () => wd.run('return document.querySelector("[data-page-notice] p")?.textContent || null;'), 10000);
      assert.equal(notice, 'Settings saved');
      // in the page, not in the web view's alert box
      assert.deepEqual(await wd.run('return window.__alerts;'), []);

      await wd.end();
      await wd.start();
      await until('our page after the restart', async () => (await wd.url()).startsWith('tavik://localhost/'));
      await openUserPage(wd);
      await until('the stored e-mail in the field', async () => (await emailShown(wd)) === EMAIL, 10000);
      const stored = await wd.runAsync(INVOKE, ['get_user_settings', {}]);
      assert.equal(stored.value.email, EMAIL);
    });
  });
} finally {
  stopKeyring();
}
