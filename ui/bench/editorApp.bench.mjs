// The editor in the real application (WebKitGTK under WebKitWebDriver), against baselines of the
// same run: opening a 30,000-word transcript to its first painted row against a 300-word one,
// keystroke-to-paint in a segment in its middle against the same in the 300-word one, and a
// scripted and a wheel-like scroll through it against the same scrolls over a page of plain rows
// (the web process's CPU time per second scrolled, the wheel's worst frames, the frame rates), and
// the scripted one over a copy of the editor's page without its script (what its drawing costs).
// Run by hand from the checkout, with the shell built:
//   env BUILD_DIR=$PWD/build E2E_SCRIPT=$PWD/ui/bench/editorApp.bench.mjs bash scripts/tiers/30-e2e.sh
// e2e-timeout: 600
import { spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { focusWindowNamed, importWithWords, makeSilentMp3, until, untilOurPage, withSession } from "../../scripts/e2e/webdriver.mjs";
import { benchWords, bringBlockIntoView, keySamples, median, openToFirstRowMs, recordKeyToPaint, report, scrollRates } from "./editorBench.mjs";

const SIZES = { small: 300, large: 30_000 };
const OPEN_ROUNDS = 5;
const KEYS = 40;
const KEY_GAP_MS = 80;
const SCROLL = { pxPerSec: 3000, ms: 4000 };
const WHEEL = { notches: 16, pauseMs: 250 };
const SCROLL_ROUNDS = 3;

const binary = process.env.TAVIK_E2E_BINARY;
const dir = `${process.env.HOME}/recordings`;
mkdirSync(dir, { recursive: true });

const CLOCK_TICKS_PER_SEC = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout) || 100;

/**
 * The CPU time so far, in ms, of the web processes this bench started (every thread of each): its
 * descendants named so, not those of other sessions on the machine.
 */
function webProcessCpuMs() {
  const processes = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      // after the name in parentheses: state, parent, ... utime and stime (the 14th and 15th fields)
      const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
      processes.set(Number(pid), { name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // a process that ended meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid; p > 1; p = processes.get(p)?.parent ?? 0) if (p === process.pid) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, { name, ticks: t }] of processes) if (name.startsWith("WebKitWebProces") && ours(pid)) ticks += t;
  return (ticks * 1000) / CLOCK_TICKS_PER_SEC;
}

let wd;
/** Runs an in-page function of editorBench.mjs with one argument; a promise it returns is awaited. */
const inPage = (fn, arg) =>
  wd.runAsync(`const done = arguments[arguments.length - 1]; Promise.resolve((${fn})(arguments[0])).then(done, (e) => done({ error: String(e) }));`, [arg ?? null]);

async function keyToPaint(id, count) {
  await inPage(openToFirstRowMs, `/zevuzoreduz/${id}`);
  const middle = Math.floor(count / 12 / 2);
  const css = `[data-proofreader-block-index="${middle}"] [data-proofreader-word-idx="5"]`;
  // the virtual list measures the rows it mounts and may settle a row further on: scroll again until it stays
  await until("a word of the middle block", async () => (await inPage(bringBlockIntoView, middle)) && wd.run(`return !!document.querySelector('${css}');`), 15000);
  // a Ctrl+click on the word enters edit mode at once (a pointer action can miss a row the list moves)
  await wd.run(`
    const word = document.querySelector('${css}');
    word.scrollIntoView({ block: "center" });
    const box = word.getBoundingClientRect();
    word.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true, clientX: box.left + 2, clientY: box.top + box.height / 2 }));
    return true;`);
  await until("edit mode in the middle block", () => wd.run(`return !!document.activeElement?.closest('[data-proofreader-block-index="${middle}"]') && document.activeElement.isContentEditable;`), 15000);
  await wd.keys("End");
  await inPage(recordKeyToPaint);
  // a word of five letters and a space, over and over, each key a gap after the last
  await wd.keys(...Array.from({ length: KEYS }, (_, k) => [k % 6 === 5 ? " " : "x", KEY_GAP_MS]).flat());
  await new Promise((r) => setTimeout(r, 300));
  const samples = await inPage(keySamples);
  await wd.keys("Escape");
  return samples;
}

await withSession(binary, async (session) => {
  wd = session;
  // an open of the 30,000 words or a round of scrolling runs as one in-page script: a loaded
  // machine can take longer than the driver's usual 15 s for it
  await wd.call("POST", `${wd.session}/timeouts`, { script: 120000 });
  const invoke = await untilOurPage(wd);
  const ids = {};
  for (const [name, count] of Object.entries(SIZES)) {
    const mp3 = `${dir}/${name}.mp3`;
    makeSilentMp3(mp3, Math.ceil(count * 0.4) + 1);
    ids[name] = await importWithWords(invoke, mp3, benchWords(count));
    // the pages open in place (no navigation), so the greeting that would cover the rows is skipped here
    await wd.skipOpeningGreeting(ids[name]);
  }
  focusWindowNamed(await invoke("plugin:window|title", {}));
  // the tour would stand over the rows
  await wd.run('localStorage.setItem("tavik-desktop-proofreader-edit-tour-v1-completed", "1"); return true;');

  const opens = { small: [], large: [] };
  for (let r = 0; r <= OPEN_ROUNDS; r++)
    for (const name of ["small", "large"]) {
      const ms = await inPage(openToFirstRowMs, `/zevuzoreduz/${encodeURIComponent(ids[name])}`);
      if (typeof ms !== "number") throw new Error(`open ${name}: ${JSON.stringify(ms)}`);
      if (r > 0) opens[name].push(ms);
    }
  console.log(`[bench] opens (ms): ${JSON.stringify(opens)}`);
  const keysSmall = await keyToPaint(encodeURIComponent(ids.small), SIZES.small);
  const keysLarge = await keyToPaint(encodeURIComponent(ids.large), SIZES.large);

  const path = `/zevuzoreduz/${encodeURIComponent(ids.large)}`;
  const scrolls = await scrollRates(inPage, { path, rounds: SCROLL_ROUNDS, scroll: SCROLL, wheel: WHEEL, plain: { rows: SIZES.large / 12, wordsPerRow: 12 }, cpuMs: webProcessCpuMs });
  report("application", { openSmall: median(opens.small), openLarge: median(opens.large), keysSmall, keysLarge, ...scrolls });
});
