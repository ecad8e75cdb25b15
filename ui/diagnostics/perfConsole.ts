// `window.tavikPerf`: the developer's handle on perf tracing from the web inspector's console.
import { LOCAL_KEYS, writeFlag } from "../common/storage";
import { classifyPerfSummary } from "./perfClasses";

const GUIDE = [
  `1. Switch tracing on: tavikPerf.enable() (stores "1" under "${LOCAL_KEYS.perf}"), then reload.`,
  "2. Reproduce the slow step in the editor: open the transcript, play, scroll, type.",
  '3. Watch the "[tavik:perf] summary" and "buckets" lines that follow every few seconds.',
  "4. Classify a summary: tavikPerf.classify(entries) gives the totals per class and the top names.",
  '5. Open the transcript\'s perf-trace.jsonl from the editor ("Open perf log") for every span with its details.',
  "6. Try switching off the link between waveform and visible transcript and compare the playback figures.",
  "7. Profile the bottom dock while typing: record a Performance trace and look for re-renders per key.",
  "8. Sample pending animation frames with tavikPerf.rafAudit() while the lag is visible.",
];

const RAF_AUDIT = {
  pendingHint: "Inspect Performance monitor → Frames or record a Performance trace while reproducing lag",
  note: "The editor runs several animation loops (playhead, waveform, gutter, channel meters); together with a large render they can saturate the main thread.",
};

export const tavikPerf = {
  guide(): void {
    console.info("[tavik:perf] profile guide\n" + GUIDE.join("\n"));
  },
  classify: classifyPerfSummary,
  enable(): void {
    writeFlag(LOCAL_KEYS.perf, true);
    console.info("[tavik:perf] enabled — reload to start tracing");
  },
  disable(): void {
    writeFlag(LOCAL_KEYS.perf, false);
    console.info("[tavik:perf] disabled — reload to stop tracing");
  },
  rafAudit(): typeof RAF_AUDIT {
    console.info("[tavik:perf] raf audit", RAF_AUDIT);
    return RAF_AUDIT;
  },
};

declare global {
  var tavikPerf: typeof import("./perfConsole").tavikPerf | undefined;
}

export function installPerfConsole(): void {
  globalThis.tavikPerf = tavikPerf;
}
