import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { type MenuContext, runMenuAction } from "./nativeMenu";
import { takePendingOpenRequest } from "../common/openRequests";
import { dismissImportFailure, getImportFlowState } from "../zevuzoreduz/importFlows";

let triggers: number;
beforeEach(() => {
  const target = new EventTarget();
  triggers = 0;
  target.addEventListener("trigger-upload", () => triggers++);
  (globalThis as { window?: unknown }).window = target;
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  delete globalThis.__tavikBridge;
  takePendingOpenRequest();
  vi.restoreAllMocks();
});

function context(path: string) {
  const seen: string[] = [];
  const c: MenuContext = {
    path,
    navigate: (to) => seen.push(`navigate ${to}`),
    openOverlay: (tab) => seen.push(`overlay ${tab}`),
    toggleFullscreen: async () => void seen.push("fullscreen"),
    openTranscript: async (id) => void seen.push(`open ${id}`),
  };
  return { c, seen };
}

describe("menu actions", () => {
  const cases: {
    id: unknown;
    path?: string;
    replies?: Parameters<typeof installFakeBridge>[0];
    seen: string[];
    pending?: unknown;
    triggers?: number;
  }[] = [
    { id: "view-transcripts", seen: ["navigate /zevuzoreduz"] },
    { id: "view-recipes", seen: ["navigate /recipes"] },
    { id: "view-settings", seen: ["navigate /settings/zevuzoreduz"] },
    { id: "view-shortcuts", seen: ["overlay shortcuts"] },
    { id: "view-fullscreen", seen: ["fullscreen"] },
    // closing acts only on a transcript route
    { id: "file-close-transcript", path: "/zevuzoreduz/t1", seen: ["navigate /zevuzoreduz"] },
    { id: "file-close-transcript", path: "/recipes", seen: [] },
    // "Open…" leaves its request in the slot and wakes the import flows
    { id: "file-upload", seen: [], pending: { type: "upload" }, triggers: 1 },
    // a cancelled file dialog does nothing
    { id: "file-open-audio", replies: { select_files: { ok: true, value: null } }, seen: [], pending: null, triggers: 0 },
    {
      id: "file-open-audio",
      replies: { select_files: { ok: true, value: ["/a.mp3", "/b.mp3"] } },
      seen: [],
      pending: { type: "open-audio", paths: ["/a.mp3", "/b.mp3"] },
      triggers: 1,
    },
    {
      id: "file-open-tavik",
      replies: {
        select_tavik_package: { ok: true, value: "/h.tavik" },
        open_transcript_from_tavik_package: { ok: true, value: "t9" },
      },
      seen: ["open t9"],
    },
    { id: "file-open-tavik", replies: { select_tavik_package: { ok: true, value: null } }, seen: [] },
    // unknown ids and odd payloads are ignored
    { id: "help-about", seen: [] },
    { id: 42, seen: [] },
  ];
  it.each(cases)("$id on $path", async ({ id, path, replies, seen, pending, triggers: expectedTriggers }) => {
    if (replies) installFakeBridge(replies);
    const { c, seen: actual } = context(path ?? "/zevuzoreduz");
    await runMenuAction(id, c);
    expect(actual).toEqual(seen);
    if (pending !== undefined) expect(takePendingOpenRequest()).toEqual(pending);
    if (expectedTriggers !== undefined) expect(triggers).toBe(expectedTriggers);
  });

  it("a package the core refuses shows the core's text on the page, and opens nothing", async () => {
    const refusal = "Invalid .tavik package: two entries are named transcript.json";
    installFakeBridge({
      select_tavik_package: { ok: true, value: "/h.tavik" },
      open_transcript_from_tavik_package: { ok: false, error: refusal },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { c, seen } = context("/zevuzoreduz");
    await runMenuAction("file-open-tavik", c);
    expect(seen).toEqual([]);
    expect(getImportFlowState().failure).toEqual({ title: "Failed to open .tavik package", message: refusal });
    dismissImportFailure();
  });

  it("a failing handler is logged with its id and the core's text", async () => {
    installFakeBridge({ select_tavik_package: { ok: false, error: "dialog failed" } });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await runMenuAction("file-open-tavik", context("/").c);
    expect(logged).toHaveBeenCalledWith('[NativeMenuBridge] handler for "file-open-tavik" failed', "dialog failed");
  });
});
