// The review panels in the real application: a generated four-channel ".trm" imported through the
// bridge opens in the editor; once advanced mode is unlocked (22 Backspaces in a row) the side
// panel's "TRM" section shows what the probe reports: one stream of 4 channels in layout 4.0, and
// the placeholders of the facts the probe does not return.
// e2e-timeout: 180
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { bridgeInvoke, check, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const trm = `${dir}/Court1_20240115-0930.trm`;
// four tones, one per channel, 4.0 layout, AAC in an MP4 container named ".trm"
const tones = [220, 330, 440, 550].flatMap((f) => ['-f', 'lavfi', '-i', `sine=frequency=${f}:sample_rate=16000:duration=6`]);
const made = spawnSync('ffmpeg', ['-v', 'error', '-y', ...tones, '-filter_complex', '[0][1][2][3]join=inputs=4:channel_layout=4.0[a]',
  '-map', '[a]', '-c:a', 'aac', '-b:a', '64k', '-f', 'mp4', trm]);
assert.equal(made.status, 0, `ffmpeg: ${made.stderr}`);

await withSession(binary, async (wd) => {
  const invoke = bridgeInvoke(wd);
  await until('our page', async () => (await wd.url()).startsWith('tavik://localhost/'));
  await until('the bridge', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  const id = await invoke('process_audio_files', { request: { files: [trm], metadata: { knownSpeakers: [] } } });
  await wd.navigate(`tavik://localhost/zevuzoreduz/${encodeURIComponent(id)}`);
  await until('the bridge again', () => wd.run('return typeof window.__tavikBridge?.invoke === "function";'));
  await until('the editor page', () => wd.run(`return !!document.querySelector('[data-editor-page="${id}"]');`), 30000);

  await check('the TRM section is an advanced section: hidden until 22 Backspaces in a row', async () => {
    assert.equal(await wd.run('return !!document.querySelector(\'[data-proofreader-tools-section="file"]\');'), false);
    await wd.run(`
      for (let i = 0; i < 22; i++) document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true, cancelable: true }));
      return true;`);
    await until('the TRM section', () => wd.run('return !!document.querySelector(\'[data-proofreader-tools-section="file"]\');'), 10000);
    // advanced sections start closed: open it from its header
    await wd.run('document.querySelector(\'[data-proofreader-tools-section="file"] [data-tools-section-header]\').click(); return true;');
    await until('the TRM panel', () => wd.run('return !!document.querySelector(\'[data-proofreader-tools-section="file"] [data-trm-metadata]\');'), 10000);
  });

  await check('the TRM section shows one stream of 4 channels and the placeholders of the unprobed facts', async () => {
    await until('the probe answered', () => wd.run(`
      const panel = document.querySelector('[data-trm-metadata]');
      if (!panel) return false;
      if (!panel.textContent.includes('Show')) return false;
      if (panel.textContent.includes('(loading...)')) return false;
      panel.querySelector('button').click();
      return true;`), 30000);
    const text = await until('the facts', () => wd.run(`
      const t = document.querySelector('[data-trm-metadata]')?.innerText ?? '';
      return t.includes('Audio Streams') || t.includes('Failed') ? t : null;`), 10000);
    const flat = text.replace(/\s+/g, ' ');
    assert.ok(flat.includes('Audio Streams (1)'), flat);
    assert.ok(/Channels: 4\b/.test(flat), flat);
    assert.ok(flat.includes('Layout: 4.0'), flat);
    assert.ok(flat.includes('Duration 00:00:06'), flat);
    // what the probe does not report shows its placeholder
    for (const placeholder of ['Format --', 'File Size --', 'Bitrate --', 'Stream 0 Unknown', 'Sample Rate: --']) assert.ok(flat.includes(placeholder), `${placeholder} in ${flat}`);
    assert.ok(!flat.includes('Metadata Tags'), flat);
  });
});
