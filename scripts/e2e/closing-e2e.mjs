// Nothing typed is lost at the edges of a session, in the real application with keys through the X
// server: letters typed into a word and the window closed 0.3, 1 and 2 s later are all stored, with
// their history entry, once the application starts again; leaving the editor with Ctrl+W right
// after typing (within the segment's 400 ms commit wait, and within the notes' 800 ms autosave)
// stores the letters and the notes; ten letters typed fast and the window closed as the last key
// is sent are all stored (keys the window holds when the close arrives reach the page first). The window is closed the way a window manager's close button
// does (the display has none): a WM_DELETE_WINDOW message. Letters typed before the application
// is killed 0.2 and 0.5 s after the last key come back on the next open, from the journal.
// Env: TAVIK_E2E_BINARY.
// e2e-timeout: 300
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { dirname } from 'node:path';
import assert from 'node:assert/strict';
import { INVOKE, blockText, check, focusWindowNamed, importWithWords, makeSilentMp3, openEditorPage, press, typeAtBlockEnd, until, untilOurPage, untilRecording, withSession, xdotool } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const closeWindowTool = `${dirname(binary)}/../platform/shell/tavik-close-window`;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/closing hearing.mp3`;
makeSilentMp3(mp3, 20);

const word = (w, start, end, speaker) => ({ word: w, start, end, speaker, punctuation: '', isFiller: false, isCorrected: false });
const WORDS = [word('alpha', 1, 1.8, 'Counsel'), word('beta', 2, 2.8, 'Counsel'), word('gamma', 6, 6.8, 'Witness'), word('delta', 7, 7.8, 'Witness')];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let wd;
let invoke;
const title = async () => (await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value;
const storedRow = (id) => invoke('get_transcript', { id });
const storedWords = async (id) => JSON.parse((await storedRow(id)).rawJson).map((w) => w.word);

async function openEditor(id) {
  await openEditorPage(wd, id);
  await until('the rows with live editors', () => wd.run('return document.querySelectorAll("[data-proofreader-block-index] .lex-segment-ce").length === 2;'), 30000);
  await untilRecording(wd, 19);
  // the window has the keyboard, as a user's would
  focusWindowNamed(await title());
}

const typeAtEnd = (letters) => typeAtBlockEnd(wd, 0, letters);

/** How many of `letters`, typed at the end of the word that read `before`, are stored. */
function lettersStored(words, before, letters) {
  const typed = words.find((w) => w.startsWith(before))?.slice(before.length) ?? '';
  let n = 0;
  while (n < letters.length && typed[n] === letters[n]) n += 1;
  return n;
}

/** Closes the window as the window manager would and waits until the application has ended. */
async function closeWindow() {
  const ids = xdotool('search', '--onlyvisible', '--name', `^${await title()}$`).split('\n');
  const sent = spawnSync(closeWindowTool, [ids[0]], { encoding: 'utf8' });
  assert.equal(sent.status, 0, `close: ${sent.stderr}`);
  await untilEnded();
}

/** The application process this script started: the one of this binary with this script's HOME. */
function applicationPid() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== realpathSync(binary)) continue;
      const home = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').find((v) => v.startsWith('HOME='));
      if (home === `HOME=${process.env.HOME}`) return Number(entry);
    } catch {
      // a process that ended meanwhile, or not ours to read
    }
  }
  throw new Error('the application process was not found');
}

async function untilEnded() {
  await until('the application to end', async () => {
    try {
      await wd.run('return 1;');
      return false;
    } catch {
      return true;
    }
  }, 15000, 100);
  await wd.end();
}

async function restart() {
  await wd.start();
  invoke = await untilOurPage(wd);
}

await withSession(binary, async (session) => {
  wd = session;
  invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  const figures = [];
  const delays = [300, 1000, 2000];
  const letters = ['qrstu', 'vwxyz', 'klmno'];

  // the word "beta" grows by each round's letters
  let before = 'beta';
  await check('letters typed 0.3, 1 and 2 s before the window closes are stored, each with its history entry', async () => {
    for (const [i, delay] of delays.entries()) {
      await openEditor(id);
      await typeAtEnd(letters[i]);
      await sleep(delay);
      await closeWindow();
      await restart();
      const words = await storedWords(id);
      const stored = lettersStored(words, before, letters[i]);
      before += letters[i];
      figures.push(`${delay / 1000} s: ${stored} of 5`);
      assert.equal(stored, 5, `closed ${delay} ms after typing: ${words.join(' ')}`);
      const history = JSON.parse((await storedRow(id)).editHistoryJson);
      assert.equal(history.undoIndex, history.entries.length);
      assert.ok(JSON.stringify(history.entries.at(-1)).includes(letters[i]), `the last history entry holds "${letters[i]}"`);
    }
    console.log(`letters stored by the close: ${figures.join(', ')}`);
  });

  await check('ten letters typed 8 ms apart and the window closed as the last is sent are all stored', async () => {
    const burst = 'abcdefghij';
    await openEditor(id);
    await typeAtBlockEnd(wd, 0, burst, { delayMs: 8, shown: false });
    await closeWindow();
    await restart();
    const stored = lettersStored(await storedWords(id), before, burst);
    console.log(`letters stored by a close right after a burst: ${stored} of ${burst.length}`);
    assert.equal(stored, burst.length);
    before += burst;
  });

  await check('letters typed 0.2 and 0.5 s before the application is killed are put back on the next open, and the page says so', async () => {
    const kills = [];
    for (const [delay, typed] of [[200, 'defg'], [500, 'hijk']]) {
      await openEditor(id);
      await typeAtEnd(typed);
      await sleep(delay);
      process.kill(applicationPid(), 'SIGKILL');
      await untilEnded();
      await restart();
      await openEditor(id);
      await until('the recovery notice', () => wd.run('return !!document.querySelector("[data-recovered-typing]");'), 15000);
      const shown = (await blockText(wd, 0)).split(' ').find((w) => w.startsWith(before)) ?? '';
      kills.push(`${delay / 1000} s: ${lettersStored([shown], before, typed)} of ${typed.length}`);
      assert.equal(shown, `${before}${typed}`);
      await until('the recovered letters stored', async () => lettersStored(await storedWords(id), before, typed) === typed.length, 10000);
      before += typed;
    }
    console.log(`letters recovered after a kill: ${kills.join(', ')}`);
  });

  await check('Ctrl+W within 400 ms of typing stores the letters', async () => {
    await openEditor(id);
    await typeAtEnd('ghij');
    press('ctrl+w');
    await until('the list', async () => !(await wd.url()).includes('/zevuzoreduz/'), 5000, 20);
    await until('the stored letters', async () => lettersStored(await storedWords(id), before, 'ghij') === 4, 10000);
  });

  await check('Ctrl+W within 800 ms of typing Log Notes stores the notes', async () => {
    await openEditor(id);
    await until('the Log Notes section', () => wd.run(`
      const section = document.querySelector('[data-proofreader-tools-section="logNotes"]');
      if (!section) return false;
      if (section.dataset.open === 'false') section.querySelector('[data-tools-section-header]').click();
      return !!document.querySelector('[data-log-notes] textarea');`), 10000);
    await wd.clicks('[data-log-notes] textarea');
    xdotool('type', '--delay', '20', 'handed over');
    await until('the typed notes', () => wd.run('return document.querySelector("[data-log-notes] textarea").value === "handed over";'), 5000, 10);
    press('ctrl+w');
    await until('the list', async () => !(await wd.url()).includes('/zevuzoreduz/'), 5000, 20);
    await until('the stored notes', async () => JSON.parse((await storedRow(id)).notesJson ?? '{}').proofreaderSummary === 'handed over', 10000);
  });
});
