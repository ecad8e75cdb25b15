// Every drop-down of the list and settings pages is legible in the real window: WebKitGTK paints
// native controls with the desktop theme, which headless Chromium never shows. The display is
// photographed (WebKitWebDriver's own screenshot never answers under Xvfb) and each select's text
// is measured against its box from the pixels: the box is the crop's most common colour, the text
// the pixel that differs from it most; their contrast ratio must be at least 4.5:1.
// Env: TAVIK_E2E_BINARY, TAVIK_E2E_OUT (the photographs go to its "selects" folder).
import { spawnSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import assert from 'node:assert/strict';

import { INVOKE, check, until, untilOurPage, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const out = `${process.env.TAVIK_E2E_OUT}/selects`;
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const MIN_CONTRAST = 4.5;
// the select's text area: inside its border, left of the drawn arrow
const INSET_PX = 3;
const ARROW_PX = 28;

const channel = (v) => {
  const c = v / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

/** The RGB pixels of a rectangle of the photograph, through ImageMagick. */
function pixels(file, { x, y, width, height }) {
  const r = spawnSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-'], { timeout: 15000, maxBuffer: 1 << 24 });
  assert.equal(r.status, 0, String(r.stderr));
  const list = [];
  for (let i = 0; i + 2 < r.stdout.length; i += 3) list.push([r.stdout[i], r.stdout[i + 1], r.stdout[i + 2]]);
  return list;
}

/** The box's colour (the most common one) and the text's (the one that differs from it most). */
function textAndBox(list) {
  const counts = new Map();
  for (const p of list) counts.set(p.join(), (counts.get(p.join()) ?? 0) + 1);
  const box = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
  let text = box;
  for (const p of list) if (contrast(p, box) > contrast(text, box)) text = p;
  return { box, text, ratio: contrast(text, box) };
}

let wd;
const invoke = (name, args = {}) => wd.runAsync(INVOKE, [name, args]);

/** Where the page's top-left corner is on the display: the window's origin, below its menu bar. */
async function pageOrigin() {
  const origin = (await invoke('plugin:window|inner_position')).value;
  const inner = (await invoke('plugin:window|inner_size')).value;
  const view = await wd.run('return { height: innerHeight, scale: devicePixelRatio };');
  return { x: origin.x, y: origin.y + inner.height - Math.round(view.height * view.scale), scale: view.scale };
}

/** Photographs the display once the page has painted; answers the file. */
async function photograph(name) {
  await wd.runAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  const file = `${out}/${name}.png`;
  const r = spawnSync('import', ['-window', 'root', file], { timeout: 15000 });
  assert.equal(r.status, 0, String(r.stderr));
  return file;
}

/** Every select of the page (scrolled into view one at a time): its name, its value's text and its measured contrast. */
async function measureSelects(page) {
  const count = await wd.run('return document.querySelectorAll("select").length;');
  assert.ok(count > 0, `${page}: no select found`);
  const results = [];
  for (let i = 0; i < count; i += 1) {
    const rect = await wd.run(`
      const s = document.querySelectorAll('select')[arguments[0]];
      s.scrollIntoView({ block: 'center' });
      const r = s.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height, name: s.getAttribute('aria-label') || s.closest('label')?.innerText?.split('\\n')[0]?.trim() || s.name || 'select ' + arguments[0],
               text: s.selectedOptions[0]?.textContent ?? '' };`, [i]);
    const origin = await pageOrigin();
    const file = await photograph(`${page}-${i}`);
    const px = (v) => Math.round(v * origin.scale);
    const area = {
      x: origin.x + px(rect.x) + INSET_PX,
      y: origin.y + px(rect.y) + INSET_PX,
      width: Math.max(1, px(rect.width) - 2 * INSET_PX - ARROW_PX),
      height: Math.max(1, px(rect.height) - 2 * INSET_PX),
    };
    results.push({ page, name: rect.name, shown: rect.text, ...textAndBox(pixels(file, area)) });
  }
  return results;
}

await withSession(binary, async (session) => {
  wd = session;
  await untilOurPage(wd);

  const measured = [];
  await check('the list page\'s selects are photographed', async () => {
    await wd.navigate('tavik://localhost/zevuzoreduz');
    await until('the list page', () => wd.run('return !!document.querySelector("[data-list-page]");'));
    await wd.run('for (const t of document.querySelectorAll("[role=tab]")) if (t.textContent === "List") t.click();');
    await until('the list table', () => wd.run('return document.querySelectorAll("[data-list-table] select").length === 2;'));
    measured.push(...(await measureSelects('list')));
  });

  await check('the settings pages\' selects are photographed', async () => {
    for (const [page, path] of [['settings-zevuzoreduz', '/settings/zevuzoreduz'], ['settings-user', '/settings/user']]) {
      await wd.navigate(`tavik://localhost${path}`);
      await until(`the ${page} page`, () => wd.run('return !!document.querySelector("[data-settings-shell]");'));
      if (page === 'settings-zevuzoreduz') await until('its selects', () => wd.run('return document.querySelectorAll("select").length >= 2;'));
      if (await wd.run('return document.querySelectorAll("select").length;')) measured.push(...(await measureSelects(page)));
    }
  });

  await check(`every select's text stands out from its box by at least ${MIN_CONTRAST}:1`, async () => {
    assert.ok(measured.length >= 4, `measured ${measured.length} selects`);
    for (const m of measured) console.log(`     ${m.page} "${m.name}" showing "${m.shown}": box rgb(${m.box}), text rgb(${m.text}), ${m.ratio.toFixed(2)}:1`);
    const poor = measured.filter((m) => m.ratio < MIN_CONTRAST);
    assert.deepEqual(poor.map((m) => `${m.page} ${m.name}: ${m.ratio.toFixed(2)}`), []);
  });
});
