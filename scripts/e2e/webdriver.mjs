// What every end-to-end script needs: free ports, bounded waits, plain WebDriver HTTP calls, the
// bridge call run in the page, a named check that reports and marks failure, generated tones and
// the fake speech service.
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import net from 'node:net';

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

export async function until(what, fn, timeoutMs = 30000, everyMs = 200) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try { const v = await fn(); if (v) return v; } catch (e) { last = e; }
    await new Promise((r) => setTimeout(r, everyMs));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/** WebDriver's codes of the named keys the scripts press. */
export const KEY = { Backspace: '\uE003', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Escape: '\uE00C', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013' };

export class WebDriver {
  constructor(port) { this.base = `http://127.0.0.1:${port}`; }
  async call(method, path, body) {
    if (process.env.TAVIK_E2E_TRACE) console.log('->', method, path);
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message}`);
    return json.value;
  }
  // Without capabilities a new session starts as the last one did (a restart of the application).
  async start(capabilities = this.capabilities) {
    this.capabilities = capabilities;
    const v = await this.call('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    this.session = `/session/${v.sessionId}`;
    await this.call('POST', `${this.session}/timeouts`, { script: 15000, pageLoad: 20000 });
  }
  url() { return this.call('GET', `${this.session}/url`); }
  /** Marks a transcript's opening-anchor greeting done, as for a user who skipped it (the panel covers the editor). */
  skipOpeningGreeting(id) {
    return this.run(`for (const key of ['tavik_opening_anchor_', 'tavik_gate_ch_']) localStorage.setItem(key + arguments[0], '1'); return true;`, [id]).catch(() => {});
  }
  // Opening a transcript skips its opening-anchor greeting first; `{ openingAnchors: true }` leaves it to greet.
  async navigate(url, { openingAnchors = false } = {}) {
    const id = /^tavik:\/\/localhost\/zevuzoreduz\/([^/?#]+)/.exec(url)?.[1];
    if (id && !openingAnchors) await this.skipOpeningGreeting(decodeURIComponent(id));
    return this.call('POST', `${this.session}/url`, { url });
  }
  run(script, args = []) { return this.call('POST', `${this.session}/execute/sync`, { script, args }); }
  runAsync(script, args = []) { return this.call('POST', `${this.session}/execute/async`, { script, args }); }
  element(css) { return this.call('POST', `${this.session}/element`, { using: 'css selector', value: css }); }
  actions(list) { return this.call('POST', `${this.session}/actions`, { actions: list }); }
  /** One mouse's steps (pointerMove, pointerDown, pointerUp, pause) as one action sequence. */
  pointer(steps) { return this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }]); }
  /** Moves the mouse onto the element found by CSS and presses `button` there `count` times. */
  async clicks(css, count = 1, button = 0) {
    const press = [{ type: 'pointerDown', button }, { type: 'pointerUp', button }];
    return this.pointer([{ type: 'pointerMove', origin: await this.element(css), x: 0, y: 0 }, ...Array.from({ length: count }, () => press).flat()]);
  }
  /** Keys one after another: a name of `KEY`, one character, a longer text typed character by character, or a number as a pause in milliseconds. */
  keys(...list) {
    const tap = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }];
    const steps = (k) => (typeof k === 'number' ? [{ type: 'pause', duration: k }] : KEY[k] ? tap(KEY[k]) : [...k].flatMap(tap));
    return this.actions([{ type: 'key', id: 'keyboard', actions: list.flatMap(steps) }]);
  }
  /** One key pressed while `modifier` (a name of `KEY`) is held. */
  chord(modifier, key) {
    const held = KEY[modifier];
    return this.actions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: held }, { type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'keyUp', value: held }] }]);
  }
  withControl(key) { return this.chord('Control', key); }
  async end() {
    if (!this.session) return;
    const session = this.session;
    this.session = undefined;
    await this.call('DELETE', session).catch(() => {});
  }
}

// Calls the bridge in the page; resolves to {ok, value} or {ok:false, error} with the raw rejection.
export const INVOKE = `
  const [name, args, done] = arguments;
  window.__tavikBridge.invoke(name, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error, type: typeof error }));`;

/** A command caller through the page's bridge: the value, or an Error with the rejection text. */
export const bridgeInvoke = (wd) => async (name, args) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.value;
};

/** Generates a mono MP3 of a 440 Hz tone with ffmpeg; `volume` is its volume expression over t. */
export function makeToneMp3(path, seconds, volume) {
  const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=22050:duration=${seconds}`,
    '-af', `volume='${volume}':eval=frame`, '-ac', '1', '-b:a', '32k', path]);
  assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);
}

/** A silent mono MP3 of `seconds`, small and quick to make even for hours of recording. */
export function makeSilentMp3(path, seconds) {
  const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', String(seconds), '-b:a', '8k', path]);
  assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);
}
/**
 * Clicks the first enabled button under `scope` (a selector) whose text holds `text`, once there is
 * one; `exact` asks for that text alone, where a longer label holds it too ("Export" and its entries).
 */
export const clickButton = (wd, text, scope = 'body', { exact = false } = {}) =>
  until(`the button "${text}"`, () => wd.run(`
    const [text, scope, exact] = arguments;
    const b = [...document.querySelectorAll(scope + ' button')].find((x) => (exact ? x.textContent.trim() === text : x.textContent.includes(text)) && !x.disabled);
    if (!b) return false;
    b.click();
    return true;`, [text, scope, exact]), 20000);

/**
 * Sets the value of the input the selector finds as a user's typing reaches a React field (its own
 * value setter, then "input"). Under load the page's framework now and then takes no
 * notice of the one scripted input event (traced: the event reaches the field, no change handler
 * runs; a user's typing or drag sends many); a controlled field's rendered props show whether it
 * was taken, so the event is sent again until they hold the text.
 */
export async function typeInto(wd, css, text) {
  for (let attempt = 0; attempt < 5; attempt += 1) {
    await wd.run(`
      const input = document.querySelector(arguments[0]);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return true;`, [css, text]);
    const deadline = Date.now() + 600;
    while (Date.now() < deadline) {
      const taken = await wd.run(`
        const input = document.querySelector(arguments[0]);
        const key = input && Object.keys(input).find((k) => k.startsWith('__reactProps'));
        const props = key ? input[key] : null;
        return !props || !('value' in props) || String(props.value) === arguments[1];`, [css, text]);
      if (taken) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  throw new Error(`the field ${css} did not take "${text}"`);
}

export async function check(name, fn) {
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (e) {
    console.log(`FAIL ${name}: ${e.message}`);
    process.exitCode = 1;
  }
}

// Starts WebKitWebDriver and one session of the application, runs the checks and always ends both;
// a failure outside the named checks is reported as the session's. `env` adds to the environment
// of the driver and so of the application it starts; `args` follow "--automation" on its command line.
export async function withSession(binary, body, { env = {}, args = [] } = {}) {
  const { spawn } = await import('node:child_process');
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'inherit', 'inherit'],
    env: { ...process.env, ...env },
  });
  const wd = new WebDriver(port);
  try {
    await until('WebKitWebDriver', () => wd.call('GET', '/status').then((v) => v.ready !== false), 15000);
    await wd.start({ 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } });
    await body(wd);
  } catch (e) {
    console.log(`FAIL session: ${e.message}`);
    process.exitCode = 1;
  } finally {
    await wd.end();
    driver.kill();
  }
}

/**
 * Resolves once the page has drawn `frames` more frames: what an input or a commit changes, and
 * what an effect of that commit starts, is drawn by then. A check that something did not appear
 * waits for this, not for a time.
 */
export const afterFrames = (wd, frames = 2) =>
  wd.runAsync(`const [left, done] = arguments; let n = left;
    const step = () => (--n <= 0 ? done(true) : requestAnimationFrame(step));
    requestAnimationFrame(step);`, [frames]);

/** Opens the editor route of a transcript and waits for its page; `openingAnchors` as for `navigate`. */
export async function openEditorPage(wd, id, { openingAnchors = false } = {}) {
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`, { openingAnchors });
  await until('the bridge again', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await until('the editor page', () => wd.run(`return !!document.querySelector('[data-editor-page="${id}"]');`), 30000);
}

/** Waits until the main audio element has loaded a recording longer than `minSec`. */
export const untilRecording = (wd, minSec) =>
  until('the recording', () => wd.run('return document.querySelector("[data-main-audio]")?.duration > arguments[0];', [minSec]), 30000);

/** The index of the block being edited, or null outside edit mode. */
export const editingBlock = (wd) =>
  wd.run('const e = document.querySelector("[data-proofreader-editing=\\"true\\"]"); return e ? Number(e.dataset.proofreaderBlockIndex) : null;');

/** The text of block `i`'s segment editor, or null while it has none. */
export const blockText = (wd, i) =>
  wd.run(`return document.querySelector('[data-proofreader-block-index="${i}"] .lex-segment-ce')?.textContent ?? null;`);

/**
 * Double-clicks word `word` of block `block`, puts the caret at the block's end and types `letters`
 * through the X server (`delayMs` apart); resolves when the page shows them, or with `shown` false
 * as soon as the last key is sent.
 */
export async function typeAtBlockEnd(wd, block, letters, { word = 1, delayMs = 20, shown = true } = {}) {
  // a double-click that the page takes before its rows listen is made again
  await until('edit mode', async () => {
    if ((await editingBlock(wd)) === block) return true;
    await wd.clicks(`[data-proofreader-block-index="${block}"] [data-proofreader-word-idx="${word}"]`, 2);
    return until('edit mode after the double-click', async () => (await editingBlock(wd)) === block, 3000).catch(() => false);
  }, 20000, 0);
  press('End');
  xdotool('type', '--delay', String(delayMs), letters);
  if (shown) await until('the typed letters', async () => (await blockText(wd, block))?.endsWith(letters), 5000, 10);
}

/**
 * The opening anchors of transcript `id` (imported words over speech from 1.5 s) named `speaker`
 * and continued from, as a user does on the first open; `beforeContinue` runs with the card
 * filled in. Resolves once the panel has closed.
 */
export async function continueOpeningAnchors(wd, invoke, id, speaker, beforeContinue = async () => {}) {
  await invoke('update_transcript_status', { id, status: 'COMPLETED' });
  // speech where the words are (the intake's speech scan hears none in a tone): written once the scan is in
  await until('the intake\'s speech scan', async () => !!(await invoke('get_transcript', { id })).activityAnalysis, 60000, 500);
  await invoke('update_transcript_activity_analysis', { id, activityAnalysis: JSON.stringify({ firstSpeechStart: 2, activityIntervals: [{ start: 1.5, end: 8, avgLevel: 0.8 }], silencePeriods: [{ start: 0, end: 1.5 }], scanMethod: 'silero' }) });
  await openEditorPage(wd, id, { openingAnchors: true });
  await until('the opening anchors panel', () => wd.run('return !!document.querySelector("[data-opening-anchor-card=\\"mix\\"]");'), 60000);
  // the page may still be settling (a reload of the row renders the panel afresh): name and tick
  // the card until both stay
  await until('the card named and confirmed', async () => {
    if ((await wd.run('return document.querySelector("[data-anchor-speaker]").value;')) !== speaker) await typeInto(wd, '[data-anchor-speaker]', speaker);
    await wd.run('const box = document.querySelector("[data-anchor-confirmed]"); if (!box.checked) box.click(); return true;');
    await new Promise((r) => setTimeout(r, 1000));
    return wd.run('return document.querySelector("[data-anchor-speaker]").value === arguments[0] && document.querySelector("[data-anchor-confirmed]").checked;', [speaker]);
  }, 30000, 100);
  await beforeContinue();
  await clickButton(wd, 'Continue proofreading', '[data-opening-anchors-panel]');
  await until('the panel closed', () => wd.run('return !document.querySelector("[data-opening-anchors-panel]");'), 60000);
}

/** Drops files on the window the way the shell hands them over: each file carries its full path. */
export function dropPaths(wd, paths) {
  return wd.run(`
    const data = new DataTransfer();
    for (const path of arguments[0]) {
      const file = new File(['x'], path.split('/').pop());
      Object.defineProperty(file, 'path', { value: path });
      data.items.add(file);
    }
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, cancelable: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));`, [paths]);
}

// Keys through the X server, as a user's would arrive: WebDriver's own key actions reach the page
// directly and never meet the window's accelerators.
export function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}
export const press = (combo) => xdotool('key', '--clearmodifiers', combo);
export function focusWindowNamed(title) {
  const ids = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n');
  xdotool('windowfocus', '--sync', ids[0]);
}

/**
 * An unlocked keyring of its own on the script's session bus (tier 30 runs each script in one),
 * so the application can store a cloud key; answers the function that stops it.
 */
export async function startTestKeyring() {
  const { spawn } = await import('node:child_process');
  const { mkdtempSync, mkdirSync, rmSync } = await import('node:fs');
  const home = mkdtempSync(`${process.env.TMPDIR ?? '/tmp'}/tavik_keyring_`);
  mkdirSync(`${home}/run`, { mode: 0o700 });
  // --unlock creates the login keyring with the password read from stdin; it becomes the default
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    stdio: ['pipe', 'ignore', 'inherit'],
    env: { ...process.env, HOME: home, XDG_DATA_HOME: `${home}/.local/share`, XDG_RUNTIME_DIR: `${home}/run` },
  });
  daemon.stdin.end('tavik-test');
  // our daemon must own the name before the application asks, or the bus starts a locked one;
  // the wait runs beside the event loop, which still has the password to write
  const waited = spawn('gdbus', ['wait', '--session', '--timeout', '10', 'org.freedesktop.secrets'], { stdio: 'inherit' });
  const status = await new Promise((resolve) => waited.once('exit', resolve));
  if (status !== 0) throw new Error(`no keyring on the session bus (gdbus wait: ${status})`);
  return () => {
    daemon.kill();
    rmSync(home, { recursive: true, force: true });
  };
}

/**
 * The cloud service's fake (tests/fakes/tavik-fake-merrow) accepting `acceptedKey`: answers its
 * address, the requests it has received ("METHOD /path", in order) and the function that stops it.
 */
export async function startFakeMerrow(build, acceptedKey) {
  const { spawn } = await import('node:child_process');
  const { createInterface } = await import('node:readline');
  // The fake prints its address, then a line per request it receives.
  const fake = spawn(`${build}/tests/fakes/tavik-fake-merrow`, [acceptedKey], { stdio: ['pipe', 'pipe', 'inherit'] });
  const received = [];
  const lines = createInterface({ input: fake.stdout });
  const baseUrl = await new Promise((resolve, reject) => {
    fake.once('error', reject);
    lines.once('line', resolve);
  });
  lines.on('line', (line) => line.startsWith('request: ') && received.push(line.slice('request: '.length)));
  return { baseUrl, received, stop: () => fake.stdin.end() };
}

/**
 * A desktop browser that only records what it is asked to open: put `dir` first on the
 * application's PATH; `opened()` answers the addresses in order.
 */
export async function stubDesktopBrowser(home) {
  const { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } = await import('node:fs');
  const dir = `${home}/stub-bin`;
  const log = `${home}/xdg-open.log`;
  mkdirSync(dir, { recursive: true });
  writeFileSync(`${dir}/xdg-open`, `#!/bin/sh\necho "$@" >> "${log}"\n`);
  chmodSync(`${dir}/xdg-open`, 0o755);
  return { dir, opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

/**
 * Starts the fake speech service of the build tree beside `binary` (build/core/tavik), accepting
 * `token`, and points the application at it: the tier starts from an empty environment and the
 * driver hands its own environment to the application, so the address (and, unless the test types
 * the token itself, the token) go into this process's environment. Answers the address of the
 * fake's control routes (tests/fakes/fake_replicate_control.hpp) and the function that stops it.
 */
export async function startFakeReplicate(binary, { token = 'r8_fake_token_123', tokenInEnvironment = true } = {}) {
  const { spawn } = await import('node:child_process');
  const { dirname, join } = await import('node:path');
  const { createInterface } = await import('node:readline');
  const fake = spawn(join(dirname(dirname(binary)), 'tests/fakes/tavik-fake-replicate'), [token], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: fake.stdout })[Symbol.asyncIterator]();
  process.env.REPLICATE_API_BASE_URL = (await lines.next()).value;
  if (tokenInEnvironment) process.env.REPLICATE_API_TOKEN = token;
  const control = (await lines.next()).value;
  return { control, stop: () => fake.stdin.end() };
}

/** A mono MP3 of a `hz` sine tone, three seconds long, written to `path` with ffmpeg. */
export function sineMp3(path, hz) {
  const made = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=3`,
    '-ac', '1', '-ar', '44100', '-b:a', '64k', path]);
  if (made.status !== 0) throw new Error(`ffmpeg failed: ${made.stderr}`);
  return path;
}

/** Waits for our page and its bridge in a new session; answers the command caller. */
export async function untilOurPage(wd) {
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  return bridgeInvoke(wd);
}

/** Imports `audioPath` as a new transcript and stores `words` as its words; answers its id. */
export async function importWithWords(invoke, audioPath, words) {
  const id = await invoke('process_audio_files', { request: { files: [audioPath], metadata: { knownSpeakers: [] } } });
  await invoke('update_transcript_data', { id, fullText: words.map((w) => w.word).join(' '), rawJson: JSON.stringify(words), renderedText: null });
  return id;
}
