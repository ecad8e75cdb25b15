// The opening anchors panel in the real application, with a fixture forced aligner named by
// TAVIK_FORCED_ALIGN_SCRIPT (a shell script that spreads the words evenly over the cut it is
// given): a transcript with imported words greets with one card; naming its speaker and
// continuing stores `openingAnchors` in the notes, marks the anchor words verified, and writes
// both of the panel's keys.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { check, continueOpeningAnchors, importWithWords, makeToneMp3, until, untilOurPage, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/opening.mp3`;
makeToneMp3(mp3, 20, '0.5');
// the stand-in aligner of the test fixtures: it spreads the words evenly over the cut it is given
const aligner = fileURLToPath(new URL('../../tests/fakes/spread_aligner.sh', import.meta.url));

const word = (text, start) => ({ word: text, start, end: start + 0.4, speaker: 'Clerk', punctuation: '', isFiller: false, isCorrected: false, tokenOrigin: 'imported' });

await withSession(binary, async (wd) => {
  const invoke = await untilOurPage(wd);

  await check('Continue on the opening anchors stores `openingAnchors`, marks the anchor words verified and writes both keys', async () => {
    const words = [word('All', 2), word('rise.', 2.5), word('Please', 4), word('be', 4.5), word('seated.', 5)];
    const id = await importWithWords(invoke, mp3, words);
    await continueOpeningAnchors(wd, invoke, id, 'Magistrate', async () => {
      assert.equal(await wd.run('return getComputedStyle(document.querySelector("[data-proofreader-tools-sidebar]")).display;'), 'none');
    });
    assert.deepEqual(await wd.run('return [localStorage.getItem("tavik_opening_anchor_" + arguments[0]), localStorage.getItem("tavik_gate_ch_" + arguments[0])];', [id]), ['1', '1']);
    const row = await until('the anchors in the notes', async () => {
      const stored = await invoke('get_transcript', { id });
      return JSON.parse(stored.notesJson || '{}').openingAnchors ? stored : null;
    }, 15000);
    const anchors = JSON.parse(row.notesJson).openingAnchors;
    assert.ok(anchors.confirmedAt);
    assert.deepEqual(anchors.anchors.map((a) => [a.channelIndex, a.phrase, a.wordIndices]), [[null, 'All rise. Please be seated.', [0, 1, 2, 3, 4]]]);
    const stored = JSON.parse(row.rawJson);
    assert.deepEqual(stored.map((w) => [w.word, w.speaker, w.verified, w.confirmedAs]), words.map((w) => [w.word, 'Magistrate', true, 'manual']), JSON.stringify(stored));
    // the fixture aligner timed the imported sentences again: each from 0.05 s before its start
    assert.deepEqual([stored[0].start, stored[2].start], [1.95, 3.95]);
  });
}, { env: { TAVIK_FORCED_ALIGN_SCRIPT: aligner, TAVIK_FORCED_ALIGN_PYTHON: '/bin/sh' } });
