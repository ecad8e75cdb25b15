// The word editor view in the real application over a long transcript: "Done" on the edit-mode
// bar leaves edit mode and takes the mark off the document root, and a click on the time ruler's
// label of a block far down the list (rows between never mounted) seeks to that block's time.
// e2e-timeout: 180
import { mkdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { check, importWithWords, makeToneMp3, openEditorPage, until, untilOurPage, untilRecording, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });
const mp3 = `${dir}/long hearing.mp3`;
makeToneMp3(mp3, 600, '0.5');

// 3,000 words 0.2 s apart, the speakers taking turns every five words: 600 blocks over 600 s
const WORDS = Array.from({ length: 3000 }, (_, i) => ({
  word: `w${i}`,
  start: Math.round(i * 200) / 1000,
  end: Math.round(i * 200 + 150) / 1000,
  speaker: Math.floor(i / 5) % 2 ? 'Witness' : 'Counsel',
  punctuation: '',
  isFiller: false,
  isCorrected: false,
}));
const FAR_BLOCK = 500;
const FAR_START = WORDS[FAR_BLOCK * 5].start;

let wd;
const audioTime = () => wd.run('return document.querySelector("[data-main-audio]").currentTime;');
const editMark = () => wd.run('return document.documentElement.hasAttribute("data-proofreader-segment-edit");');

await withSession(binary, async (session) => {
  wd = session;
  const id = await importWithWords(await untilOurPage(wd), mp3, WORDS);
  await openEditorPage(wd, id);
  await until('the first rows', () => wd.run('return !!document.querySelector(\'[data-proofreader-block-index="0"] [data-proofreader-word-idx="1"]\');'), 30000);
  await untilRecording(wd, 599);
  assert.equal(await wd.run(`return !!document.querySelector('[data-proofreader-block-index="${FAR_BLOCK}"]');`), false);

  await check('"Done" on the edit-mode bar leaves edit mode and removes the root mark', async () => {
    await wd.clicks('[data-proofreader-block-index="0"] [data-proofreader-word-idx="1"]', 2);
    await until('edit mode', async () => (await editMark()) && wd.run('return !!document.querySelector("[data-proofreader-edit-mode-bar]");'), 5000);
    const bar = await wd.run('return document.querySelector("[data-proofreader-edit-mode-bar]").textContent;');
    assert.match(bar, /Editing · Counsel/);
    await wd.clicks('[data-proofreader-edit-mode-bar] button[title^="Finish editing"]', 1);
    await until('edit mode left', async () => !(await editMark()), 5000);
    assert.equal(await wd.run('return !!document.querySelector("[data-proofreader-edit-mode-bar]") || !!document.querySelector("[data-proofreader-editing=\\"true\\"]");'), false);
    assert.equal(await wd.run('return document.documentElement.style.getPropertyValue("--proofreader-edit-mode-bar-height");'), '');
  });

  await check('a ruler click on a far block seeks to its time', async () => {
    // the far block's place comes from the virtual list's offsets: scroll there, then click its label
    await wd.run(`
      const body = document.querySelector(".proofreader-unified-transcript-body");
      const top = body.getBoundingClientRect().top + scrollY;
      scrollTo({ top: top + ${FAR_BLOCK} * (body.getBoundingClientRect().height / 600) - 200, behavior: "instant" });
      return true;`);
    const label = `[data-proofreader-ruler-label="${FAR_BLOCK}"]`;
    await until('the far block and its ruler label', () => wd.run(`return !!document.querySelector('${label}') && !!document.querySelector('[data-proofreader-block-index="${FAR_BLOCK}"]');`), 10000);
    // the rows mounted there are measured as they come and move the list: bring the label into view
    // until it stays in one place over two looks
    await until('the label in view and still', () => wd.run(`
      const el = document.querySelector('${label}');
      if (!el) return false;
      const box = el.getBoundingClientRect();
      const still = window.__farLabelTop === box.top;
      window.__farLabelTop = box.top;
      if (box.top > 120 && box.bottom < innerHeight - 160) return still;
      el.scrollIntoView({ block: "center" });
      return false;`), 10000, 300);
    assert.equal(await wd.run(`return document.querySelector('${label}').title;`), `Seek to ${Math.floor(FAR_START / 60)}:${String(Math.floor(FAR_START % 60)).padStart(2, '0')}`);
    await wd.clicks(label, 1);
    // the ruler seeks 0.2 s before the block, so playback starts just ahead of it
    await until('the seek', async () => Math.abs((await audioTime()) - (FAR_START - 0.2)) < 0.05, 5000);
  });
});
