// Binding a typed text to a recording in the real application: a generated recording imported
// without words opens on the audio-ready panel; a ".txt" handed to the editor opens the bind
// dialog, a tap mark spreads its words, and applying stores them with status COMPLETED and the
// listen trail off, and the transcript's words take the panel's place.
// e2e-timeout: 150
import { mkdirSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { bridgeInvoke, check, makeToneMp3, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/bind me.mp3`;
makeToneMp3(mp3, 20, '0.5');
const txt = `${dir}/bind me.txt`;
writeFileSync(txt, 'Good morning everyone. Please be seated.\n');

const clickButton = (wd, text) =>
  until(`the button "${text}"`, () => wd.run(`
    const b = [...document.querySelectorAll('button')].find((x) => x.textContent.includes(${JSON.stringify(text)}) && !x.disabled);
    if (!b) return false;
    b.click();
    return true;`), 20000);

await withSession(binary, async (wd) => {
  const invoke = bridgeInvoke(wd);
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const id = await invoke('process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } });
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge again', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));

  await check('a recording without words opens on the audio-ready panel', async () => {
    await until('the audio-ready panel', () => wd.run('return !!document.querySelector("[data-audio-ready]");'), 60000);
  });

  await check('a bound .txt marked by tap is stored COMPLETED with the listen trail off, and its words replace the panel', async () => {
    await wd.run(`
      history.pushState({ usr: { audioFirstSetup: true, pendingTextPath: ${JSON.stringify(txt)} }, key: 'bind', idx: 1 }, '', location.pathname);
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
      return true;`);
    const loaded = await until('the text read into the dialog', () => wd.run('return document.querySelector("[data-bind-loaded]")?.textContent ?? null;'), 20000);
    assert.equal(loaded, '6 words loaded. How do you want to anchor the text to audio?');
    await clickButton(wd, 'Mark when you hear it');
    await clickButton(wd, 'Mark here — opening words');
    await clickButton(wd, 'Apply to editor');
    const shown = await until('the stored words on the page', () => wd.run(`
      const words = [...document.querySelectorAll('[data-proofreader-global-word-idx]')].map((b) => b.textContent.trim());
      return words.length > 0 && !document.querySelector('[data-audio-ready]') && !document.querySelector('[data-bind-text-dialog]') ? words : null;`), 30000);
    assert.deepEqual(shown, ['Good', 'morning', 'everyone.', 'Please', 'be', 'seated.']);
    const row = await invoke('get_transcript', { id });
    assert.equal(row.status, 'COMPLETED');
    assert.deepEqual(JSON.parse(row.rawJson).map((w) => w.word), shown);
    assert.equal(await wd.run('return localStorage.getItem("tavik-proofreader-listen-trail");'), '0');
  });
});
