// Drives the real application through WebKitWebDriver with plain WebDriver HTTP calls.
// Env: TAVIK_E2E_BINARY (the executable), TAVIK_E2E_OUT (where the screenshot goes).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createServer } from 'node:http';
import assert from 'node:assert/strict';
import { INVOKE, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const out = process.env.TAVIK_E2E_OUT;

// A page of another origin, served on loopback; every request it gets is recorded.
const foreignHits = [];
const foreign = createServer((req, res) => {
  foreignHits.push(req.url);
  res.setHeader('content-type', 'text/html');
  res.end(`<script>window.webkit.messageHandlers.tavik.postMessage(JSON.stringify(
    {name:'plugin:event|emit', args:{event:'intruder', payload:{}}})).finally(()=>fetch('/tried'))</script>`);
});
await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
const foreignUrl = `http://127.0.0.1:${foreign.address().port}`;

await withSession(binary, async (wd) => {
  await check('the page at tavik://localhost/ gets the bridge', async () => {
    await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
    await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  });

  // A normal start has no golden-run request: the interface renders without the request poll,
  // which would hold the first render back 40 × 250 ms.
  await check('the list route renders at once, without the golden-run poll', async () => {
    await until('the list route', () => wd.run(
      'return location.pathname === "/zevuzoreduz" && !!document.querySelector("[data-app-navbar]");'));
    const page = await wd.run(`return {
      sinceNavigation: performance.now(),
      goldenFetches: performance.getEntriesByType('resource').filter((e) => e.name.includes('golden-request')).length,
      background: getComputedStyle(document.body).backgroundColor,
    };`);
    assert.ok(page.sinceNavigation < 5000, `first render after ${page.sinceNavigation} ms`);
    assert.equal(page.goldenFetches, 0);
    assert.equal(page.background, 'rgb(46, 46, 46)');
    // the bar's links flip in when it mounts; the screenshot below wants them settled
    // (the list's pulsing "Working" dot runs for ever and is left out)
    await until('settled animations', () => wd.run(
      'return document.getAnimations().every((a) => a.playState === "finished" || a.effect?.getTiming().iterations === Infinity);'));
  });

  await check('probe_speech_vad answers true', async () => {
    assert.deepEqual(await wd.runAsync(INVOKE, ['probe_speech_vad', {}]), { ok: true, value: true });
  });

  await check('an unknown command rejects with the plain text', async () => {
    const r = await wd.runAsync(INVOKE, ['Get_recipe', {}]);
    assert.deepEqual(r, { ok: false, error: 'Command Get_recipe not found', type: 'string' });
  });

  await check("a record's keys reach the page in the order the core wrote them, not sorted", async () => {
    const r = await wd.runAsync(`
      const done = arguments[0];
      window.__tavikBridge.invoke('get_user_settings', {}).then((v) => done(Object.keys(v)), (e) => done(String(e)));`);
    // the same command answered by the core without the shell, on the same store
    const invoked = spawnSync(join(dirname(binary), 'tavik-invoke'), ['get_user_settings'], { encoding: 'utf8', timeout: 20000 });
    assert.equal(invoked.status, 0, invoked.stdout + invoked.stderr);
    // a parsed object keeps the keys in the order of the text
    assert.deepEqual(r, Object.keys(JSON.parse(invoked.stdout)));
    assert.notDeepEqual(r, [...r].sort(), 'the record is sorted');
  });

  await check('the scheme serves the embedded files by the interface rules', async () => {
    const r = await wd.runAsync(`
      const done = arguments[0];
      const get = (p) => fetch(p).then(async (res) => [res.status, res.headers.get('content-type'), await res.text()]);
      Promise.all(['/?tab=1', '/zevuzoreduz/3f2a', '/assets/missing-file.js', document.querySelector('script[src]')?.getAttribute('src')]
        .map((p) => (p ? get(p) : null))).then(done, (e) => done(String(e)));`);
    const [entry, route, missing, script] = r;
    assert.equal(entry[0], 200);
    assert.equal(entry[1], 'text/html');
    assert.deepEqual(route, entry, 'a route without extension gets the entry document');
    assert.equal(missing[0], 404);
    if (script) assert.deepEqual(script.slice(0, 2), [200, 'text/javascript']);
  });

  await check('a reply produced on a task thread reaches the page', async () => {
    const r = await wd.runAsync(INVOKE, ['process_audio_files', {}]);
    assert.deepEqual(r, {
      ok: false,
      error: 'invalid args `request` for command `process_audio_files`: command process_audio_files missing required key request',
      type: 'string',
    });
  });

  await check('a plug-in function outside the grants is refused', async () => {
    const r = await wd.runAsync(INVOKE, ['plugin:fs|write_file', { path: '/tmp/x', data: [] }]);
    assert.deepEqual(r, { ok: false, error: 'Plugin command plugin:fs|write_file is not allowed', type: 'string' });
    const outside = await wd.runAsync(INVOKE, ['plugin:fs|read_text_file', { path: '/etc/hostname' }]);
    assert.deepEqual(outside, { ok: false, error: 'Path /etc/hostname is outside the application\'s folders', type: 'string' });
  });

  // WebKitWebDriver's own screenshot never answers under Xvfb, so the display itself is captured.
  await check('a screenshot of the window is saved', async () => {
    await wd.runAsync(`const done = arguments[0];
      const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
      if (document.readyState === 'complete') painted(); else addEventListener('load', painted);`);
    const file = `${out}/main.png`;
    const r = spawnSync('import', ['-window', 'root', file], { timeout: 15000 });
    assert.equal(r.status, 0, String(r.stderr));
    assert.equal(readFileSync(file).subarray(1, 4).toString(), 'PNG');
  });

  await check('the screenshot of the list route shows the dark theme', async () => {
    // a point in the page area below the list's card, inside the window wherever it is placed
    const r = spawnSync('convert', [`${out}/main.png`, '-format', '%[pixel:p{800,850}]', 'info:'], { timeout: 15000 });
    assert.equal(r.status, 0, String(r.stderr));
    assert.match(String(r.stdout), /^s?rgba?\(46,46,46(,1)?\)$/);
  });

  await check('an event emitted through the core reaches the page', async () => {
    const got = await wd.runAsync(`
      const done = arguments[0];
      const stop = window.__tavikBridge.listen('e2e-ping', (e) => { stop(); done(e); });
      window.__tavikBridge.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 7, text: 'ü\\u2028' } })
        .catch((error) => done({ error }));`);
    assert.deepEqual(got, { n: 7, text: 'ü\u2028' });
  });

  await check('window queries answer for "main"', async () => {
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:window|title', {}]), { ok: true, value: 'Tavik Zevuzoreduz' });
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:window|is_visible', {}]), { ok: true, value: true });
    // No window manager runs under Xvfb, so the window keeps the size it was created with.
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:window|inner_size', {}]),
      { ok: true, value: { width: 1200, height: 800 } });
    const monitors = await wd.runAsync(INVOKE, ['plugin:window|available_monitors', {}]);
    assert.deepEqual(monitors.value.map((m) => m.size), [{ width: 1600, height: 1000 }]);
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:window|set_size', { width: 10, height: 10 }]),
      { ok: false, error: 'Plugin command plugin:window|set_size is not allowed', type: 'string' });
  });

  await check('the application folders are readable, the web view\'s own data is not', async () => {
    const home = process.env.HOME;
    const data = `${home}/.local/share/com.kestrin.tavik`;
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:fs|mkdir', { path: data }]), { ok: true, value: null });
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:fs|exists', { path: data }]), { ok: true, value: true });
    const own = await wd.runAsync(INVOKE, ['plugin:fs|read_dir', { path: `${data}/webview` }]);
    assert.deepEqual(own, { ok: false, error: `Path ${data}/webview is outside the application's folders`, type: 'string' });
    assert.deepEqual(await wd.runAsync(INVOKE, ['plugin:notification|is_permission_granted', {}]), { ok: true, value: true });
  });

  await check('the entry document blocks other origins by its policy', async () => {
    const r = await wd.runAsync(`
      const [url, done] = arguments;
      const violation = new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
        setTimeout(() => resolve(null), 5000);
      });
      const fetched = fetch(url + '/connect').then(() => true, () => false);
      Promise.all([fetched, violation]).then(([f, d]) => done({ fetched: f, seen: d ? [d] : [] }));`,
      [foreignUrl]);
    assert.equal(r.fetched, false);
    assert.ok(r.seen.some((d) => d.startsWith('connect-src')), `violations: ${r.seen}`);
  });

  await check('a followed web link opens in the desktop browser, not in the window', async () => {
    // The desktop's default handler for http links is a recorder installed in the private HOME.
    const home = process.env.HOME;
    const opened = join(home, 'browser-opened.txt');
    const recorder = join(home, 'record-browser.sh');
    writeFileSync(recorder, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`, { mode: 0o755 });
    mkdirSync(join(home, '.local/share/applications'), { recursive: true });
    writeFileSync(join(home, '.local/share/applications/e2e-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;\n`);
    mkdirSync(join(home, '.config'), { recursive: true });
    writeFileSync(join(home, '.config/mimeapps.list'), '[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\n');

    await wd.run(`const a = document.createElement('a'); a.id = 'e2e-link'; a.textContent = 'help';
      a.href = arguments[0]; a.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;padding:8px;background:#fff';
      document.body.appendChild(a);`, [`${foreignUrl}/link`]);
    const link = await wd.call('POST', `${wd.session}/element`, { using: 'css selector', value: '#e2e-link' });
    await wd.call('POST', `${wd.session}/element/${Object.values(link)[0]}/click`, {});
    const url = await until('the browser hand-off', () => (existsSync(opened) ? readFileSync(opened, 'utf8') : ''), 15000);
    assert.equal(url, `${foreignUrl}/link`);
    assert.ok((await wd.url()).startsWith('tavik://localhost/'));
    await wd.run(`document.getElementById('e2e-link').remove();`);
  });

  await check('a page of another origin never loads, so it cannot invoke anything', async () => {
    await wd.run(`
      const f = document.createElement('iframe'); f.src = arguments[0] + '/frame'; document.body.appendChild(f);
      const a = document.createElement('a'); a.href = arguments[0] + '/link'; a.target = '_blank'; document.body.appendChild(a);
      window.open(arguments[0] + '/popup');`, [foreignUrl]);
    // A blocked navigation never finishes loading, so the driver waits out its page-load timeout.
    await wd.call('POST', `${wd.session}/timeouts`, { pageLoad: 3000 });
    await wd.navigate(foreignUrl + '/top').catch(() => {});
    // Our page is still there and answers; the loopback server never saw a request.
    await until('our page after the navigation attempt', async () => (await wd.url()).startsWith('tavik://localhost/'));
    assert.deepEqual(await wd.runAsync(INVOKE, ['probe_speech_vad', {}]), { ok: true, value: true });
    assert.deepEqual(foreignHits, []);
  });

  await check('local storage survives a restart', async () => {
    await wd.run(`localStorage.setItem('e2e.persisted', 'kept');`);
    await wd.end();
    await wd.start();
    await until('our page after the restart', async () => (await wd.url()).startsWith('tavik://localhost/'));
    assert.equal(await wd.run(`return localStorage.getItem('e2e.persisted');`), 'kept');
  });
  await check('a failing setup hook ends the process with its error', async () => {
    // The log file cannot be opened when a folder stands in its place.
    const home = mkdtempSync(join(tmpdir(), 'tavik_e2e_badlog_'));
    const log = join(home, '.local/share/Kestrin/logs/tavik.log');
    mkdirSync(log, { recursive: true });
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), TAVIK_DEBUG: '1' };
    const r = spawnSync(binary, [], { env, timeout: 30000, encoding: 'utf8' });
    rmSync(home, { recursive: true, force: true });
    assert.equal(r.status, 1, `status ${r.status} signal ${r.signal}`);
    assert.match(r.stderr, new RegExp(`error while running the setup hook: failed to open the log file ${log}`));
  });
});
foreign.close();
