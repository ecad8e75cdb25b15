// Binding a typed text to a recording in the real application: a generated recording imported
// without words opens on the audio-ready panel; a ".txt" handed to the editor opens the bind
// dialog, a tap mark spreads its words, and applying stores them with status COMPLETED and the
// listen trail off, and the transcript's words take the panel's place. Against the fake speech
// service (it hears "Hello world" in every cut): "Find and align" anchors a typed phrase, and the
// auto-align dialog's "Run start/end alignment" times a text chosen through the scripted file dialog.
// e2e-timeout: 240
import { mkdirSync, writeFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { check, clickButton, makeToneMp3, openEditorPage, startFakeReplicate, typeInto, until, untilOurPage, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/bind me.mp3`;
makeToneMp3(mp3, 20, '0.5');
const txt = `${dir}/bind me.txt`;
writeFileSync(txt, 'Good morning everyone. Please be seated.\n');
const heardMp3 = `${dir}/heard.mp3`;
makeToneMp3(heardMp3, 20, '0.5');
const heardTxt = `${dir}/heard.txt`;
writeFileSync(heardTxt, 'Hello world. Good morning everyone.\n');
const asrMp3 = `${dir}/auto align.mp3`;
makeToneMp3(asrMp3, 20, '0.5');
const asrTxt = `${dir}/auto align.txt`;
writeFileSync(asrTxt, 'Hello world. Please be seated.\n');
// the auto-align dialog's one file choice answers the text
const dialogScript = `${process.env.HOME}/dialogs.json`;
writeFileSync(dialogScript, JSON.stringify([[asrTxt]]));
const { stop: stopFake } = await startFakeReplicate(binary);

const untilAudioReady = (wd) => until('the audio-ready panel', () => wd.run('return !!document.querySelector("[data-audio-ready]");'), 60000);

/** Imports a recording without words and opens it in the editor. */
async function openNew(wd, invoke, path) {
  const id = await invoke('process_audio_files', { request: { files: [path], metadata: { knownSpeakers: [] } } });
  await openEditorPage(wd, id);
  await untilAudioReady(wd);
  return id;
}

/** The words on the page once the dialogs and the panel are gone. */
const storedWordsShown = (wd) =>
  until('the stored words on the page', () => wd.run(`
    const words = [...document.querySelectorAll('[data-proofreader-global-word-idx]')].map((b) => b.textContent.trim());
    return words.length > 0 && !document.querySelector('[data-audio-ready]') && !document.querySelector('[data-bind-text-dialog], [data-asr-import-dialog]') ? words : null;`), 30000);

try {
await withSession(binary, async (wd) => {
  const invoke = await untilOurPage(wd);
  const id = await invoke('process_audio_files', { request: { files: [mp3], metadata: { knownSpeakers: [] } } });
  await openEditorPage(wd, id);

  await check('a recording without words opens on the audio-ready panel', () => untilAudioReady(wd));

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
    const shown = await storedWordsShown(wd);
    assert.deepEqual(shown, ['Good', 'morning', 'everyone.', 'Please', 'be', 'seated.']);
    const row = await invoke('get_transcript', { id });
    assert.equal(row.status, 'COMPLETED');
    assert.deepEqual(JSON.parse(row.rawJson).map((w) => w.word), shown);
    assert.equal(await wd.run('return localStorage.getItem("tavik-proofreader-listen-trail");'), '0');
  });

  await check('"Find and align" anchors the phrase the fake service hears and stores the words from there', async () => {
    const heardId = await openNew(wd, invoke, heardMp3);
    await wd.run(`
      history.pushState({ usr: { audioFirstSetup: true, pendingTextPath: ${JSON.stringify(heardTxt)} }, key: 'heard', idx: 2 }, '', location.pathname);
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
      return true;`);
    await until('the text read into the dialog', () => wd.run('return !!document.querySelector("[data-bind-loaded]");'), 20000);
    await clickButton(wd, 'Type what you hear');
    await until('the heard field', () => wd.run('return !!document.querySelector("[data-bind-heard]");'));
    await typeInto(wd, '[data-bind-heard]', 'hello world');
    await clickButton(wd, 'Find and align');
    const summary = await until('the review', () => wd.run('return document.querySelector("[data-bind-summary]")?.textContent ?? null;'), 90000);
    assert.match(summary, /^5 timed words · heard-phrase anchor \d\d:\d\d:\d\d → end$/);
    await clickButton(wd, 'Apply to editor');
    assert.deepEqual(await storedWordsShown(wd), ['Hello', 'world.', 'Good', 'morning', 'everyone.']);
    const row = await invoke('get_transcript', { id: heardId });
    assert.equal(row.status, 'COMPLETED');
    // the two heard words carry the recognition's times
    assert.deepEqual(JSON.parse(row.rawJson).slice(0, 2).map((w) => w.tokenOrigin), ['whisperx', 'whisperx']);
  });

  await check('"Run start/end alignment" of the auto-align dialog matches the chosen text\'s opening in the start window and stores its words', async () => {
    const asrId = await openNew(wd, invoke, asrMp3);
    await clickButton(wd, 'Auto-align with ASR');
    await until('the file choice first', () => wd.run('return !!document.querySelector("[data-asr-needs-file]");'), 20000);
    await clickButton(wd, 'Import existing transcript');
    await until('the import step', () => wd.run('return !!document.querySelector("[data-asr-preview]");'), 20000);
    await clickButton(wd, 'Run start/end alignment');
    const review = await until('the review', () => wd.run('return document.querySelector("[data-asr-review]")?.innerText ?? null;'), 90000);
    assert.match(review, /Opening matched \(\d+%\)/);
    assert.match(review, /5 timed words ready · middle section distributed between anchors/);
    const pairs = await wd.run('return [...document.querySelectorAll("[data-asr-pairs] tbody tr")].map((r) => [...r.cells].slice(0, 2).map((c) => c.textContent.toLowerCase().replace(/[^a-z]/g, "")));');
    assert.deepEqual(pairs, [['hello', 'hello'], ['world', 'world']]);
    await clickButton(wd, 'Apply to proofreader');
    assert.deepEqual(await storedWordsShown(wd), ['Hello', 'world.', 'Please', 'be', 'seated.']);
    const row = await invoke('get_transcript', { id: asrId });
    assert.equal(row.status, 'COMPLETED');
    // the speech start the dialog detected is recorded with the stored analysis (a write it does not wait for)
    await until('the recorded speech start', async () => {
      const analysis = JSON.parse((await invoke('get_transcript', { id: asrId })).activityAnalysis || '{}');
      return typeof analysis.recordingStartTime === 'string' && typeof analysis.firstSpeechStart === 'number';
    }, 20000);
  });
}, { env: { TAVIK_DIALOG_SCRIPT: dialogScript } });
} finally {
  stopFake();
}
