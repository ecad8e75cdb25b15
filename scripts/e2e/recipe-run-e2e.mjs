// A full default recipe run in the real application, as a new user drives it: the token typed on
// the user settings page, "Open" in the navigation bar, a four-channel TRM picked in the file
// dialog, "Transcribe to draft", and the standard recipe run against the fake speech service to a
// saved transcript whose every column is checked, with what the fake received and what the logs hold.
// Env: TAVIK_E2E_BINARY (the executable), TAVIK_E2E_OUT (screenshots), HOME (a private folder).
// e2e-timeout: 180
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { INVOKE, check, focusWindowNamed, press, startFakeReplicate, startTestKeyring, typeInto, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const build = dirname(dirname(binary));
const out = process.env.TAVIK_E2E_OUT ?? build;
const home = process.env.HOME;
const TOKEN = 'r8_typed_by_the_user_61';

// The recording: channel i speaks from 0.3 + 1.9 i s, for about 2.2 s.
const fixtures = join(build, 'fixtures');
const made = spawnSync('/bin/bash', [fileURLToPath(new URL('../../tests/fixtures/make-fixtures.sh', import.meta.url)), fixtures], { stdio: 'inherit' });
if (made.status !== 0) throw new Error('make-fixtures.sh failed');
mkdirSync(`${home}/recordings`, { recursive: true });
const recording = `${home}/recordings/Court3_20240501-1000_hearing.trm`;
copyFileSync(join(fixtures, 'four_voices.trm'), recording);

// The fake's words: each channel's inside the part of its window no other channel speaks, every
// pause 0.5 s, speakers by turns.
const WINDOWS = [
  { speaker: 'SPEAKER_00', words: [['The', 0.4, 0.6], ['witness', 0.65, 1.05], ['entered', 1.1, 1.5], ['the', 1.55, 1.65], ['center', 1.7, 2.1]] },
  { speaker: 'SPEAKER_01', words: [['Objection', 2.6, 3.1], ['your', 3.15, 3.3], ['honour', 3.35, 3.7], ['hearsay', 3.75, 4.05]] },
  { speaker: 'SPEAKER_00', words: [['Please', 4.55, 4.8], ['state', 4.85, 5.1], ['your', 5.15, 5.3], ['name', 5.35, 5.8]] },
  { speaker: 'SPEAKER_01', words: [['The', 6.3, 6.45], ['defendant', 6.5, 7.0], ['pleads', 7.05, 7.4], ['guilty', 7.45, 7.85]] },
];
const segments = WINDOWS.map(({ speaker, words }) => ({
  start: words[0][1], end: words.at(-1)[2], speaker, text: words.map(([w]) => w).join(' '),
  words: words.map(([word, start, end]) => ({ word, start, end, score: 0.9, speaker })),
}));
const expected = WINDOWS.flatMap(({ speaker, words }, channel) =>
  words.map(([word, start]) => ({ word: word === 'center' ? 'centre' : word, start, speaker, channel })));

const STANDARD_STEPS = ['multi-trm-channel-chunker', 'chunk-manifest-to-channel-split-adapter', 'channel-volume-analysis',
  'channel-split-to-audio-location-adapter', 'audio-activity-scanner', 'activity-to-audio-location-adapter',
  'whisperx-transcription-chunked', 'channel-based-speaker-assignment', 'speaker-summary', 'australian-spelling',
  'court-formatting', 'transcript-segment-cleanup', 'word-timing-qa', 'speech-guided-retime', 'forced-word-alignment',
  'transcript-sanity-check', 'save-transcript'];
const PREDICTION_INPUT_KEYS = ['align_output', 'audio_file', 'batch_size', 'debug', 'diarization', 'huggingface_access_token',
  'initial_prompt', 'language', 'language_detection_max_tries', 'language_detection_min_prob', 'temperature', 'vad_offset',
  'vad_onset'];

const keyring = await startTestKeyring();
const fake = await startFakeReplicate(binary, { token: TOKEN, tokenInEnvironment: false });
const control = async (path, body) => {
  const res = await fetch(fake.control + path, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
  const text = await res.text();
  assert.equal(res.status, 200, `${path}: ${text}`);
  return JSON.parse(text);
};
await control('/__fake/predictions', [{ status: 'starting' }, { status: 'processing' }, { status: 'succeeded', output: { segments } }]);
await control('/__fake/echo', { prefix: 'Here is the cleaned transcript:\n' });
const dialogScript = `${home}/dialogs.json`;
writeFileSync(dialogScript, JSON.stringify([[recording]]));

const call = async (wd, name, args = {}) => {
  const r = await wd.runAsync(INVOKE, [name, args]);
  assert.equal(r.ok, true, `${name}: ${r.error}`);
  return r.value;
};
const windowTitle = async (wd) => (await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value;
const clickText = (wd, selector, text) => wd.run(`
  const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
  if (!el) return false;
  el.click();
  return true;`, [selector, text]);

try {
  await withSession(binary, async (wd) => {
    await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
    await wd.run(`window.__alerts = []; window.alert = (text) => window.__alerts.push(String(text));`);

    await check('the token typed on the user settings page is saved', async () => {
      await until('the Settings link', () => clickText(wd, '[data-navbar-links] a', 'Settings'));
      await until('the User settings link', () => clickText(wd, 'nav[aria-label="Settings"] a', 'User'));
      await until('the token field', () => wd.run('return !!document.querySelector("input[placeholder*=r8_]");'));
      await typeInto(wd, 'input[placeholder*=r8_]', TOKEN);
      await until('the Save button', () => clickText(wd, 'button', 'Save Settings'));
      const notice = await until('the save notice', () => wd.run('return document.querySelector("[data-page-notice] p")?.textContent || null;'), 10000);
      assert.equal(notice, 'Settings saved');
      // in the page, not in the web view's alert box
      assert.deepEqual(await wd.run('return window.__alerts;'), []);
      assert.equal((await call(wd, 'get_user_settings')).replicateToken, TOKEN);
    });

    let id;
    await check('Open, the picked recording and "Transcribe to draft" run the default recipe to a ready row', async () => {
      await until('the list link', () => clickText(wd, '[data-navbar-links] a', 'Zevuzoreduz'));
      await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
      await wd.run(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'List')?.click();`);
      // The File menu's "Open…" (Ctrl+U) shows the upload dialog before any file is chosen; the
      // navigation bar's Open asks for files first, and one recording then opens for listening.
      focusWindowNamed(await windowTitle(wd));
      press('ctrl+u');
      await until('the upload dialog', () => wd.run('return !!document.querySelector("[data-upload-modal]");'), 10000);
      await wd.run(`document.querySelector('[data-choice="Transcribe to draft"]').click();`);
      const done = await until('the finished run', async () => {
        await wd.run(`window.dispatchEvent(new Event('tavik:transcripts-refresh'));`);
        const r = await wd.run(`
          const row = [...document.querySelectorAll('[data-row-id]')].find((r) => r.textContent.includes('Court3_'));
          const chip = row?.querySelector('[data-status-chip]');
          return row ? { id: row.getAttribute('data-row-id'), chip: chip?.textContent ?? '', title: chip?.title ?? '' } : null;`);
        if (r?.chip === 'Error') throw new Error(`the run failed: ${r.title}`);
        return r?.chip === 'Ready' && r;
      }, 120000, 1000);
      id = done.id;
      const shot = await wd.call('GET', `${wd.session}/screenshot`);
      writeFileSync(join(out, 'recipe-run-finished-row.png'), Buffer.from(shot, 'base64'));
    });
    if (!id) return;

    // the status is written before the run's last milestone, whose timing log is written behind
    const completed = (r) => JSON.parse(r.timingEventsJson ?? '[]').some((e) => e.kind === 'timing.milestone' && e.value?.name === 'recipe.completed');
    const row = await until('the run\'s last milestone', async () => {
      const r = await call(wd, 'get_transcript', { id });
      return completed(r) && r;
    }, 15000).catch(() => call(wd, 'get_transcript', { id }));
    const words = JSON.parse(row.rawJson ?? '[]');

    await check('the row is COMPLETED with the fake\'s words in time order, on the channels that spoke them', async () => {
      assert.equal(row.status, 'COMPLETED');
      assert.equal(row.errorMessage ?? null, null);
      assert.deepEqual(words.map(({ word, start, speaker, channel }) => ({ word, start, speaker, channel })), expected);
      for (const w of words) {
        assert.equal(w.tokenOrigin, 'whisperx', w.word);
        assert.equal(/\u200b/.test(w.word + (w.speaker ?? '')), false, w.word);
      }
      assert.equal(words.find((w) => w.word === 'centre')?.isCorrected, true);
      assert.equal(row.fullText, expected.map((w) => w.word).join(' '));
      assert.equal(row.wordCountInitial, expected.length);
      assert.equal(row.wordCountFinal, expected.length);
    });

    await check('every step of "standard-transcription" ran, in list order, and succeeded', async () => {
      const results = JSON.parse(row.stepResults);
      assert.deepEqual(results.map((r) => r.stepId), STANDARD_STEPS);
      for (const r of results) assert.equal(r.success, true, `${r.stepId}: ${r.error}`);
    });

    await check('the mix and channel files exist, with four volume curves, an activity analysis and finished chunks', async () => {
      const path = (url) => (url.startsWith('file://') ? decodeURIComponent(new URL(url).pathname) : url);
      assert.ok(existsSync(path(row.fileUrl)), row.fileUrl);
      const channels = JSON.parse(row.channelFiles);
      assert.ok(existsSync(channels.allMixPath), row.channelFiles);
      assert.equal(channels.channelPaths.length, 4, row.channelFiles);
      for (const p of channels.channelPaths) assert.ok(existsSync(p), p);
      assert.deepEqual(JSON.parse(row.channelVolumeData).map((curve) => curve.ch), [0, 1, 2, 3]);
      assert.ok(JSON.parse(row.activityAnalysis).activityIntervals.length > 0, row.activityAnalysis);
      const progress = JSON.parse(row.chunkProgress);
      assert.ok(progress.length > 0 && progress.every((c) => c.status === 'COMPLETED'), row.chunkProgress);
      const chunks = await call(wd, 'get_audio_chunks', { transcriptId: id });
      assert.equal(chunks.length, 5, JSON.stringify(chunks));
    });

    await check('the ASR usage row is there once, the cost is above 0, and the run left its timing events', async () => {
      const usage = JSON.parse(row.usageEvents);
      assert.equal(usage.filter((u) => u.kind === 'ASR').length, 1, row.usageEvents);
      assert.ok(row.totalAiCostUsd > 0, String(row.totalAiCostUsd));
      const events = JSON.parse(row.timingEventsJson);
      assert.ok(events.some((e) => e.kind === 'recipe.provenance'), 'no recipe.provenance');
      assert.ok(completed(row), 'no recipe.completed');
    });

    await check('the fake received one upload, one prediction and one model run per court-format chunk, all with the typed token', async () => {
      const requests = await control('/__fake/requests');
      assert.equal((await control('/__fake/uploads')).length, 1);
      const created = requests.filter((r) => r.method === 'POST' && r.path === '/v1/predictions');
      assert.equal(created.length, 1);
      assert.deepEqual(Object.keys(JSON.parse(created[0].body).input).sort(), PREDICTION_INPUT_KEYS);
      const court = JSON.parse(row.stepResults).find((r) => r.stepId === 'court-formatting');
      const runs = requests.filter((r) => r.method === 'POST' && r.path.startsWith('/v1/models/'));
      assert.equal(runs.length, court.metadata.courtFormatting.chunkCount);
      for (const r of requests) assert.equal(r.headers.Authorization ?? r.headers.authorization, `Token ${TOKEN}`, r.path);
    });

    await check('the debug console\'s lines hold neither "worker unavailable" nor the token', async () => {
      focusWindowNamed(await windowTitle(wd));
      press('ctrl+d');
      await until('the debug console', () => wd.run('return !!document.querySelector("[data-debug-console-lines]");'), 10000);
      const lines = await wd.run('return [...document.querySelectorAll("[data-debug-console-lines] li")].map((l) => l.textContent);');
      assert.ok(lines.length > 0, 'the console shows no lines');
      // the core's lines are collected too (its "log://log" events, on with TAVIK_DEBUG)
      assert.ok(lines.some((l) => l.includes('Created audio-only transcript record')), 'no line of the core');
      assert.equal(lines.some((l) => l.includes('[tavik:recipe] worker unavailable')), false);
      assert.equal(lines.some((l) => l.includes(TOKEN)), false);
    });
  }, { env: { TAVIK_DIALOG_SCRIPT: dialogScript } });

  await check('neither the core\'s log, usage-trace.log nor perf-trace.jsonl holds the token', async () => {
    const logDir = join(home, '.local/share/Kestrin/logs');
    for (const name of ['tavik.log', 'usage-trace.log', 'perf-trace.jsonl']) assert.ok(existsSync(join(logDir, name)), name);
    // the global logs and the transcript's own copies
    const holding = spawnSync('grep', ['-rlF', TOKEN, home], { encoding: 'utf8' }).stdout.split('\n');
    assert.deepEqual(holding.filter((f) => /\.log$|\.jsonl$/.test(f)), []);
  });
} finally {
  fake.stop();
  keyring();
}
