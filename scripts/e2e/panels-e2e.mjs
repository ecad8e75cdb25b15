// The page's panels, dialogs and notices in the real window, with real clicks and keys: at the
// window's default size (1200x800) and its least (800x600) no fixed or floating panel of the editor
// or the settings page covers another, a control or a word (measured, not photographed); Escape
// closes each dialog and popover; "Save a copy…" says in the page where it wrote the copy. The
// display is photographed at each size into the script's temporary folder, and the files named.
// Env: TAVIK_E2E_BINARY, HOME, TMPDIR.
// e2e-timeout: 180
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { coverings, pageBoxes } from '../../ui/testing/panelGeometry.mjs';
import { afterFrames, check, clickButton, focusWindowNamed, importWithWords, makeToneMp3, openEditorPage, press, until, untilOurPage, withSession, xdotool } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const WINDOW = 'Tavik Zevuzoreduz';
const SIZES = [{ width: 1200, height: 800 }, { width: 800, height: 600 }];
const shots = mkdtempSync(`${process.env.TMPDIR ?? '/tmp'}/panels_`);
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
// a start time in the name: the editor sets it and shows its notice
const mp3 = `${dir}/Court1_20240115-0930_hearing.mp3`;
makeToneMp3(mp3, 30, '0.5');
const copyTarget = `${process.env.HOME}/copies/hearing copy.tavik`;
mkdirSync(`${process.env.HOME}/copies`, { recursive: true });
const dialogScript = `${process.env.HOME}/dialogs.json`;
// the test build's save dialog answers this path (platform/shell/file_dialogs.hpp)
writeFileSync(dialogScript, JSON.stringify([[copyTarget]]));

const word = (w, start, speaker) => ({ word: w, start, end: start + 0.4, speaker, punctuation: '', isFiller: false, isCorrected: false });
// enough lines to fill the window under the panels
const WORDS = Array.from({ length: 120 }, (_, i) => (i % 10 < 5 ? word(`judge${i}`, i * 0.24, 'Judge') : word(`witness${i}`, i * 0.24, 'Witness')));

/** Resizes the window as a user's drag does (no window manager runs here) and waits for the page to follow. */
async function resizeWindow(wd, { width, height }) {
  const id = xdotool('search', '--sync', '--onlyvisible', '--name', `^${WINDOW}$`).split('\n')[0];
  xdotool('windowsize', '--sync', id, String(width), String(height));
  await until(`the page at ${width} px`, () => wd.run('return innerWidth === arguments[0];', [width]), 15000);
}

/** The display photographed into the temporary folder; answers the file's name. */
function photograph(name) {
  const file = `${shots}/${name}.png`;
  const r = spawnSync('import', ['-window', 'root', file], { timeout: 15000 });
  assert.equal(r.status, 0, String(r.stderr));
  console.log(`screenshot: ${file}`);
  return file;
}

/** The panels' geometry measured in the page; fails naming every covering, else prints the figure and answers the pairs compared. */
async function assertNoCovering(wd, where, markers) {
  await afterFrames(wd, 3);
  const boxes = await wd.run(`return (${pageBoxes.toString()})();`);
  const names = boxes.panels.map((p) => p.name).join(', ');
  for (const marker of markers) assert.ok(boxes.panels.some((p) => p.name.startsWith(marker)), `${marker} is among the panels shown: ${names}`);
  const { pairs, found } = coverings(boxes);
  console.log(`# ${where}: ${boxes.panels.length} panels, ${pairs} pairs checked, ${found.length} overlaps`);
  assert.deepEqual(found, []);
  return pairs;
}

const shown = (wd, css) => wd.run('return !!document.querySelector(arguments[0]);', [css]);

/** Opens a dialog or popover with `open`, then a real Escape closes it. */
async function escapeCloses(wd, what, css, open) {
  await open();
  await until(`${what} open`, () => shown(wd, css), 15000);
  focusWindowNamed(WINDOW);
  press('Escape');
  await until(`${what} closed by Escape`, async () => !(await shown(wd, css)), 10000);
}

await withSession(binary, async (wd) => {
  const invoke = await untilOurPage(wd);
  const id = await importWithWords(invoke, mp3, WORDS);
  // the word timing card shows; the six-step editing tour, a guided overlay a first visit starts
  // and "Skip tour" ends, was taken before
  await wd.run('localStorage.setItem("tavik-proofreader-word-timings", "1"); localStorage.setItem("tavik-desktop-proofreader-edit-tour-v1-completed", "1"); return true;');
  await openEditorPage(wd, id);

  for (const size of SIZES) {
    await check(`the editor at ${size.width}x${size.height}: no panel covers another, a control or a word`, async () => {
      await resizeWindow(wd, size);
      await until('the first words', () => shown(wd, '[data-proofreader-global-word-idx="5"]'), 30000);
      if (!(await shown(wd, '[data-realign-selection-tool="open"]'))) {
        await clickButton(wd, 'Align selection');
        await until('the open "Align selection" tool', () => shown(wd, '[data-realign-selection-tool="open"]'), 15000);
      }
      if (!(await shown(wd, '[data-proofreader-tools-section="status"][data-open="true"]'))) {
        await wd.clicks('[data-proofreader-tools-section="status"] [data-tools-section-header]');
        await until('the open status section', () => shown(wd, '[data-proofreader-tools-section="status"][data-open="true"]'), 15000);
      }
      const pairs = await assertNoCovering(wd, `editor ${size.width}x${size.height}`, ['data-app-navbar', 'data-proofreader-bottom-dock', 'data-proofreader-tools-sidebar', 'data-realign-selection-tool=open']);
      assert.ok(pairs > 0, 'panels were compared');
      photograph(`editor-${size.width}x${size.height}`);
    });
  }

  await check('Escape closes the editor\'s dialogs and popovers', async () => {
    await escapeCloses(wd, 'the Export menu', '[role="menu"]', () => clickButton(wd, 'Export', 'body', { exact: true }));
    await escapeCloses(wd, 'the keyboard shortcuts', '[data-shortcuts-overlay]', () => wd.clicks('button[aria-label="Keyboard Shortcuts"]'));
    await escapeCloses(wd, 'the find bar', '[data-transcript-find-input]', () => wd.withControl('f'));
    await escapeCloses(wd, 'the command palette', '[data-command-palette]', () => wd.withControl('k'));
  });

  await check('"Save a copy…" says in the page where it wrote the copy', async () => {
    await clickButton(wd, 'Export', 'body', { exact: true });
    await clickButton(wd, 'Save a copy…', 'body', { exact: true });
    const notice = await until('the notice', () => wd.run('return document.querySelector("[data-page-notice] p")?.textContent || null;'), 30000);
    assert.equal(notice, `Copy saved: ${copyTarget}`);
    assert.ok(existsSync(copyTarget), `${copyTarget} was written`);
    photograph('editor-copy-saved');
  });

  await check('Escape closes the list\'s row menu, the recipe\'s steps and the About box', async () => {
    await wd.navigate('tavik://localhost/zevuzoreduz');
    await until('the list tab', () => shown(wd, '[role="tab"]'), 20000);
    await wd.run('for (const t of document.querySelectorAll("[role=tab]")) if (t.textContent.trim() === "List") t.click(); return true;');
    await until('the row', () => shown(wd, `[data-row-id="${id}"]`), 20000);
    await escapeCloses(wd, 'the row menu', `[data-row-menu="${id}"]`, () => clickButton(wd, 'More', `[data-row-id="${id}"]`, { exact: true }));
    await wd.navigate('tavik://localhost/recipes');
    await escapeCloses(wd, 'the recipe\'s steps', '[role="dialog"]', () => clickButton(wd, 'View steps', 'body', { exact: true }));
    await wd.navigate('tavik://localhost/settings/user');
    await escapeCloses(wd, 'the About box', '[role="dialog"][aria-label="About"]', () => clickButton(wd, 'About Kestrin', 'body', { exact: true }));
  });

  for (const size of SIZES) {
    await check(`the settings page at ${size.width}x${size.height}, scrolled to its foot: no panel covers a control`, async () => {
      await resizeWindow(wd, size);
      await wd.navigate('tavik://localhost/settings/zevuzoreduz');
      await until('the settings fields', () => shown(wd, 'textarea'), 20000);
      await wd.run('scrollTo(0, document.documentElement.scrollHeight); return true;');
      await assertNoCovering(wd, `settings ${size.width}x${size.height}`, ['data-app-navbar']);
      photograph(`settings-${size.width}x${size.height}`);
    });
  }
}, { env: { TAVIK_DIALOG_SCRIPT: dialogScript } });
