import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { openTranscriptRoute } from "./openTranscriptRoute";

afterEach(() => {
  delete globalThis.__tavikBridge;
});

describe("opening a transcript", () => {
  const cases: { what: string; shell: boolean; from: string; navigated: unknown[]; windows: unknown[] }[] = [
    // from an editor inside the shell: its own window, titled by the tab label
    { what: "editor in the shell", shell: true, from: "/zevuzoreduz/a", navigated: [], windows: [{ transcriptId: "b", title: "B.trm" }] },
    // from the list: navigate within the window, with the route state
    { what: "list in the shell", shell: true, from: "/zevuzoreduz", navigated: [["/zevuzoreduz/b", { state: { tabLabel: "B.trm" } }]], windows: [] },
    // a plain browser has no second window to open
    { what: "editor in a browser", shell: false, from: "/zevuzoreduz/a", navigated: [["/zevuzoreduz/b", { state: { tabLabel: "B.trm" } }]], windows: [] },
  ];
  it.each(cases)("$what", async ({ shell, from, navigated, windows }) => {
    const fake = shell ? installFakeBridge({ open_transcript_in_new_window: { ok: true, value: null } }) : null;
    const seen: unknown[] = [];
    await openTranscriptRoute((to, options) => seen.push([to, options]), from, "b", { tabLabel: "B.trm" });
    expect(seen).toEqual(navigated);
    expect(fake?.calls.map((c) => c.args) ?? []).toEqual(windows);
  });
});
