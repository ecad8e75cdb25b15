// The interface's diagnostics in the real application: Ctrl+D typed through the X server opens
// the debug console, and the list page's command spans reach the core's perf trace.
// Env: TAVIK_E2E_BINARY, HOME (the application's data folder lies under it).
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { INVOKE, check, focusWindowNamed, press, until, withSession } from './webdriver.mjs';

const binary = process.env.TAVIK_E2E_BINARY;
const perfTrace = join(process.env.HOME, '.local/share/Kestrin/logs/perf-trace.jsonl');

// The span names in the global perf trace, whose lines read "[time] <event JSON>".
function perfSpanNames() {
  if (!existsSync(perfTrace)) return [];
  return readFileSync(perfTrace, 'utf8').split('\n').flatMap((line) => {
    const start = line.indexOf('{');
    if (start < 0) return [];
    try {
      const event = JSON.parse(line.slice(start));
      return event.kind === 'timing.span' ? [event.value.name] : [];
    } catch {
      return [];
    }
  });
}

await withSession(binary, async (wd) => {
  await until('the list page', () => wd.run('return location.pathname === "/zevuzoreduz" && !!document.querySelector("[data-list-page]");'));

  await check('Ctrl+D opens the debug console', async () => {
    const title = (await wd.runAsync(INVOKE, ['plugin:window|title', {}])).value;
    focusWindowNamed(title);
    assert.equal(await wd.run('return !!document.querySelector("[data-debug-console]");'), false);
    press('ctrl+d');
    await until('the debug console', () => wd.run('return !!document.querySelector("[data-debug-console]");'), 10000);
    press('ctrl+d');
    await until('the console closed', () => wd.run('return !document.querySelector("[data-debug-console]");'), 10000);
  });

  await check('the list page\'s "ipc." spans reach the core\'s perf-trace.jsonl', async () => {
    // the worker flushes every 2 s, the page then sends at once (WebKit has no idle callbacks)
    const names = await until('an ipc. span in the perf trace', () => {
      const found = perfSpanNames();
      return found.some((name) => name.startsWith('ipc.')) && found;
    }, 20000);
    assert.ok(names.includes('ipc.get_all_zevuzoreduz_summary_light'), names.join(', '));
  });
});
