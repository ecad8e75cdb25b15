// The application menu, keys, scripted file dialogs and transcript windows, end to end: the real
// application under Xvfb, driven by WebKitWebDriver. The menu bar is outside the web view, so its
// picture comes from the X display (ffmpeg), and keys go through the X server (xdotool) as a
// user's would: WebDriver's own key actions reach the page directly and never meet the window.
// Env: TAVIK_E2E_BINARY, TAVIK_E2E_OUT (screenshots and scratch files go to its "menus" folder).
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import assert from 'node:assert/strict';

import { INVOKE, check, focusWindowNamed, press, until, withSession, xdotool } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const out = `${process.env.TAVIK_E2E_OUT}/menus`;
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
// The test build's dialogs answer from this file (see platform/shell/file_dialogs.hpp).
const dialogScript = `${out}/dialogs.json`;
const dragSource = `${dirname(binary)}/../platform/shell/tavik-drag-source`;


function screenshotOfDisplay(file) {
  const r = spawnSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1600x1000',
    '-i', process.env.DISPLAY, '-frames:v', '1', file]);
  assert.equal(r.status, 0, `ffmpeg: ${r.stderr}`);
  assert.equal(readFileSync(file).subarray(1, 4).toString(), 'PNG');
}

let wd;
const invoke = (name, args = {}) => wd.runAsync(INVOKE, [name, args]);

// The page keeps every "menu-action" payload it hears, in order.
const RECORD_MENU_ACTIONS = `
  window.__menuActions = [];
  window.__tavikBridge.listen('menu-action', (id) => window.__menuActions.push(id));`;
const forgetMenuActions = () => wd.run('window.__menuActions.length = 0;');
async function pressAndHear(combo, id) {
  press(combo);
  return until(`menu-action ${id}`, async () => {
    const heard = await wd.run('return window.__menuActions;');
    return heard.includes(id) && heard;
  });
}

await withSession(binary, async (session) => {
  wd = session;
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  // A page of our own origin that runs no interface, so nothing but this script reacts to the menu.
  await wd.navigate('tavik://localhost/e2e-quiet-page.txt');
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await wd.run(RECORD_MENU_ACTIONS);
  const mainTitle = (await invoke('plugin:window|title')).value;
  focusWindowNamed(mainTitle);

  await check('the menu bar and the open File menu are on the screen', async () => {
    screenshotOfDisplay(`${out}/menu-bar.png`);
    press('F10');  // opens the bar's first menu
    await new Promise((r) => setTimeout(r, 500));  // the menu paints after it maps; nothing tells the page
    screenshotOfDisplay(`${out}/menu-file.png`);
    for (const name of ['edit', 'view', 'window']) {
      press('Right');
      await new Promise((r) => setTimeout(r, 300));
      screenshotOfDisplay(`${out}/menu-${name}.png`);
    }
    press('Escape');
    press('Escape');
  });

  await check('Ctrl+Shift+O tells the page "file-open-tavik"', async () => {
    await forgetMenuActions();
    assert.deepEqual(await pressAndHear('ctrl+shift+o', 'file-open-tavik'), ['file-open-tavik']);
  });

  await check('F11 tells the page "view-fullscreen"', async () => {
    await forgetMenuActions();
    assert.deepEqual(await pressAndHear('F11', 'view-fullscreen'), ['view-fullscreen']);
  });

  await check('Ctrl+W does nothing until the close item is enabled', async () => {
    await forgetMenuActions();
    press('ctrl+w');
    // Actions arrive in key order: once the next one is heard, a Ctrl+W action would have come first.
    assert.deepEqual(await pressAndHear('ctrl+shift+o', 'file-open-tavik'), ['file-open-tavik']);
    assert.deepEqual(await invoke('menu_set_item_enabled', { id: 'file-close-transcript', enabled: true }), { ok: true, value: null });
    assert.deepEqual(await pressAndHear('ctrl+w', 'file-close-transcript'), ['file-open-tavik', 'file-close-transcript']);
    await invoke('menu_set_item_enabled', { id: 'file-close-transcript', enabled: false });
    await forgetMenuActions();
    press('ctrl+w');
    assert.deepEqual(await pressAndHear('F11', 'view-fullscreen'), ['view-fullscreen']);
  });

  // A field whose page handles Ctrl+Z itself (as the transcript editor does) keeps the page's
  // result; a plain field undoes the typing.
  await check('Ctrl+Z typed in a page text field reaches the page and undoes there', async () => {
    for (const ownUndo of [false, true]) {
      await wd.run(`
        const [ownUndo] = arguments;
        document.getElementById('e2e-field')?.remove();
        const input = document.createElement('input');
        input.id = 'e2e-field';
        window.__keys = [];
        input.addEventListener('keydown', (e) => {
          if (!e.ctrlKey || e.key.toLowerCase() !== 'z') return;
          window.__keys.push('ctrl+z');
          if (ownUndo) e.preventDefault();
        });
        document.body.appendChild(input);
        input.focus();`, [ownUndo]);
      const value = () => wd.run('return document.getElementById("e2e-field").value;');
      xdotool('type', 'abc');
      await until('the typed text', async () => (await value()) === 'abc', 5000);
      press('ctrl+z');
      await until('the page to see Ctrl+Z', () => wd.run('return window.__keys.length === 1;'), 5000);
      if (!ownUndo) {
        await until('the undo', async () => (await value()) === '', 5000);
        continue;
      }
      // A native undo would run when WebKit hands an unhandled key back, which happens before it
      // answers for the next key; after "d" shows, one more read sees any undo.
      xdotool('type', 'd');
      await until('the next key', async () => (await value()) === 'abcd', 5000);
      assert.equal(await value(), 'abcd');
    }
  });

  await check('a scripted save answer is the reply, and the text is written there', async () => {
    const target = `${out}/saved-by-dialog.srt`;
    writeFileSync(dialogScript, JSON.stringify([[target], null]));
    const saved = await invoke('save_text_file_with_dialog', { content: 'one\ntwo', defaultFileName: 'hearing', fileExtension: ' SRT ' });
    assert.deepEqual(saved, { ok: true, value: target });
    assert.equal(readFileSync(target, 'utf8'), 'one\ntwo');
    // the next answer is a cancel
    assert.deepEqual(await invoke('select_files'), { ok: true, value: null });
    const asked = readFileSync(`${dialogScript}.requests`, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(asked[0], { kind: 'save', title: '', defaultName: 'hearing',
      filters: [{ name: 'SRT.srt', extensions: ['srt'], patterns: ['*.[sS][rR][tT]'] }] });
    assert.equal(asked[1].title, 'Select audio files (use Shift or Command to select multiple)');
    assert.equal(asked[1].filters.length, 7);
  });

  await check('files dragged from another program reach the page with their local paths', async () => {
    const folder = `${out}/dropped files`;
    mkdirSync(folder, { recursive: true });
    const paths = [`${folder}/Hearing one.TRM`, `${folder}/café notes.txt`];
    for (const p of paths) writeFileSync(p, 'x');
    await wd.run(`
      window.__drop = { over: false, types: null, paths: null };
      document.addEventListener('dragover', (e) => { e.preventDefault(); window.__drop.over = true; });
      document.addEventListener('drop', (e) => {
        e.preventDefault();
        window.__drop.types = [...e.dataTransfer.types];
        window.__tavikBridge.invoke('plugin:drop|take_paths', {}).then((p) => { window.__drop.paths = p; });
      });`);
    const source = spawn(dragSource, paths, { stdio: 'ignore' });
    try {
      const id = xdotool('search', '--sync', '--onlyvisible', '--name', '^tavik drag source$').split('\n')[0];
      xdotool('windowmove', '--sync', id, '0', '870');
      xdotool('mousemove', '--sync', '100', '930');
      xdotool('mousedown', '1');
      for (const [x, y] of [[110, 925], [130, 900], [300, 700], [700, 500]]) xdotool('mousemove', '--sync', `${x}`, `${y}`);
      await until('the drag over the page', async () => {
        xdotool('mousemove', '--sync', '705', '505');  // the drag needs motion to report itself
        xdotool('mousemove', '--sync', '700', '500');
        return (await wd.run('return window.__drop.over;'));
      }, 10000, 200);
      xdotool('mouseup', '1');
      const got = await until('the drop', () => wd.run('return window.__drop.paths && window.__drop;'), 10000);
      // WebKit shows the page a drop of the URI list, but neither File objects nor the list's text:
      // the paths come from the shell alone, in drop order.
      assert.ok(got.types.includes('text/uri-list'), `types: ${got.types}`);
      assert.deepEqual(got.paths, paths);
      // taken once
      assert.deepEqual(await invoke('plugin:drop|take_paths'), { ok: true, value: [] });
    } finally {
      source.kill();
    }
  });

  await check('opening the same transcript window twice leaves one window, titled "TAVIK", and focuses it', async () => {
    const focused = async (label) => (await invoke('plugin:window|is_focused', { label })).value;
    assert.deepEqual(await invoke('open_transcript_in_new_window', { transcriptId: 't-e2e' }), { ok: true, value: null });
    // Without a window manager a new window is not given the focus; the main window takes it here.
    // A key after that gives the application a user time later than the focus change, which the
    // X server asks of a focus request.
    focusWindowNamed(mainTitle);
    await until('the main window to be focused', () => focused('main'), 10000);
    await wd.run(`window.__shift = false; window.addEventListener('keydown', (e) => { if (e.key === 'Shift') window.__shift = true; });`);
    press('shift');
    await until('the key to reach the page', () => wd.run('return window.__shift;'), 5000);
    assert.deepEqual(await invoke('open_transcript_in_new_window', { transcriptId: 't-e2e', title: 'Other' }), { ok: true, value: null });
    await until('the transcript window to be focused again', () => focused('transcript-t-e2e'), 10000);
    const all = await invoke('plugin:window|get_all_windows');
    assert.deepEqual([...all.value].sort(), ['main', 'transcript-t-e2e']);
    assert.deepEqual(await invoke('plugin:window|title', { label: 'transcript-t-e2e' }), { ok: true, value: 'TAVIK' });
    screenshotOfDisplay(`${out}/transcript-window.png`);
  });

  await check('a menu key in the transcript window acts in that window alone', async () => {
    const focused = async (label) => (await invoke('plugin:window|is_focused', { label })).value;
    await until('the transcript window to be focused', () => focused('transcript-t-e2e'), 10000);
    await forgetMenuActions();
    press('ctrl+u');  // "Open…" of the transcript window's menu: its own page opens its upload dialog
    focusWindowNamed(mainTitle);
    await until('the main window to be focused', () => focused('main'), 10000);
    // actions arrive in key order: the main window hears its own key, and nothing before it
    assert.deepEqual(await pressAndHear('ctrl+shift+o', 'file-open-tavik'), ['file-open-tavik']);
  });
}, { env: { TAVIK_DIALOG_SCRIPT: dialogScript } });
