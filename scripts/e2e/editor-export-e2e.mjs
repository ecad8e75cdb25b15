// The editor header's "Export Speakers .txt" in the real application: the scripted save dialog is
// offered "<name>_speakers.txt", the chosen file receives the speaker text in the user's export
// template, and the page's question to open it names the file and is answered "Not now".
// e2e-timeout: 120
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { check, clickButton, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dialogScript = `${process.env.HOME}/dialogs.json`;
const target = `${process.env.HOME}/chosen speakers.txt`;
// the test build's save dialog answers this path (see platform/shell/file_dialogs.hpp)
writeFileSync(dialogScript, JSON.stringify([[target]]));
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/Export hearing.mp3`;
makeToneMp3(mp3, 10, '0.5');

const word = (w, start, end, speaker) => ({ word: w, start, end, speaker, punctuation: '', isFiller: false, isCorrected: false });
const WORDS = [word('Good', 0.5, 0.9, 'Counsel'), word('morning.', 1, 1.4, 'Counsel'), word('Morning.', 2, 2.4, 'Witness')];

let wd;
let invoke;
/** The page's open question, its words and the path it names, once it shows one (null while none is open). */
const openQuestion = () => wd.run(`
  const dialog = document.querySelector('[data-ask-dialog]');
  if (!dialog) return null;
  return { text: dialog.querySelector('[role=dialog] p').textContent, path: dialog.querySelector('[data-ask-dialog-path]')?.textContent ?? null };`);

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  const settings = await invoke('get_user_settings', {});
  await invoke('update_user_settings', { settings: { ...settings, exportTemplate: '{speakerName} said: {text}', exportBlankLineBetweenParagraphs: true } });
  await openEditorPage(wd, id);

  await check('"Export Speakers .txt" writes the formatted text where the dialog answered', async () => {
    await clickButton(wd, 'Export', 'body', { exact: true });
    await clickButton(wd, 'Export Speakers .txt', 'body', { exact: true });
    const question = await until('the open question', openQuestion, 20000);
    assert.deepEqual(question, { text: 'Speakers .txt saved.\n\nOpen it now?', path: target });
    await clickButton(wd, 'Not now', '[data-ask-dialog]', { exact: true });
    assert.equal(readFileSync(target, 'utf8'), 'Counsel said: Good morning.\n\nWitness said: Morning.');
    const [asked] = readFileSync(`${dialogScript}.requests`, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(asked.defaultName, 'Export hearing_speakers.txt');
    // "no" opened nothing: the question closes and the page goes on without a further one
    await until('the question closed', async () => (await openQuestion()) === null, 20000);
  });
}, { env: { TAVIK_DIALOG_SCRIPT: dialogScript } });
