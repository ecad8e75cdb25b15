import { describe, expect, it } from "vitest";
import { allTavikPackages } from "../zevuzoreduz/importSelection";
import { dragCarriesFiles, takeDroppablePaths } from "./dropSelection";
import { createOpenMemory, trmGroupKey } from "./openMemory";
import { overlayTabForKey } from "./overlayKeys";
import { isEditorRoute, isNavLinkActive, isTranscriptRoute } from "../common/routePaths";

describe("route kinds", () => {
  const cases: { path: string; editor: boolean; transcript: boolean }[] = [
    { path: "/zevuzoreduz", editor: false, transcript: false },
    // one segment after the list path is the editor
    { path: "/zevuzoreduz/abc", editor: true, transcript: true },
    // a deeper path is no editor, but still a transcript route that "Close Transcript" acts on
    { path: "/zevuzoreduz/abc/extra", editor: false, transcript: true },
    // a trailing slash alone names no transcript
    { path: "/zevuzoreduz/", editor: false, transcript: false },
    // proofreading paths are editor routes wherever they sit
    { path: "/legacy/proofread/abc", editor: true, transcript: false },
    { path: "/recipes", editor: false, transcript: false },
  ];
  it.each(cases)("$path", ({ path, editor, transcript }) => {
    expect(isEditorRoute(path)).toBe(editor);
    expect(isTranscriptRoute(path)).toBe(transcript);
  });

  const links: { path: string; target: string; active: boolean }[] = [
    { path: "/settings/zevuzoreduz", target: "/settings/zevuzoreduz", active: true },
    { path: "/zevuzoreduz/abc", target: "/zevuzoreduz", active: true },
    // a shared prefix without the slash is another page
    { path: "/zevuzoreduzx", target: "/zevuzoreduz", active: false },
  ];
  it.each(links)("link $target on $path", ({ path, target, active }) => {
    expect(isNavLinkActive(path, target)).toBe(active);
  });
});

describe("dropped files", () => {
  const cases: { what: string; paths: string[]; taken: string[]; packages: boolean }[] = [
    // a PNG alone is left out: nothing happens
    { what: "png only", paths: ["/a/b.png"], taken: [], packages: false },
    { what: "png and wav", paths: ["/a/b.png", "/a/c.WAV"], taken: ["/a/c.WAV"], packages: false },
    // the last extension decides: an archive of a recording is not a recording
    { what: "double extension", paths: ["/a/x.mp3.zip", "/a/y.tar.mp3"], taken: ["/a/y.tar.mp3"], packages: false },
    // a dot in a folder name is no extension
    { what: "dotted folder", paths: ["/a.mp3/readme"], taken: [], packages: false },
    { what: "two packages", paths: ["/a/1.tavik", "/a/2.TAVIK"], taken: ["/a/1.tavik", "/a/2.TAVIK"], packages: true },
    // a package with a recording is not a package drop
    { what: "package and mp3", paths: ["/a/1.tavik", "/a/2.mp3"], taken: ["/a/1.tavik", "/a/2.mp3"], packages: false },
  ];
  it.each(cases)("$what", ({ paths, taken, packages }) => {
    expect(takeDroppablePaths(paths)).toEqual(taken);
    expect(allTavikPackages(takeDroppablePaths(paths))).toBe(packages);
  });
});

describe("open memory", () => {
  it("takes a key once per 400 ms", () => {
    let now = 1000;
    const memory = createOpenMemory(() => now);
    expect(memory.take("/a.tavik")).toBe(true);
    now += 399;
    // the pending-path query and the event within the window: handled once
    expect(memory.take("/a.tavik")).toBe(false);
    expect(memory.take("/b.tavik")).toBe(true);
    now += 1;
    expect(memory.take("/a.tavik")).toBe(true);
  });

  it("a TRM group is the same group in any order", () => {
    expect(trmGroupKey(["/b.trm", "/a.trm"])).toBe(trmGroupKey(["/a.trm", "/b.trm"]));
    expect(trmGroupKey(["/a.trm", "/b.trm"])).toBe("/a.trm\0/b.trm");
  });
});

describe("overlay keys", () => {
  const none = { metaKey: false, ctrlKey: false, shiftKey: false };
  const segment = { tagName: "DIV", isContentEditable: true };
  const cases: { what: string; event: Parameters<typeof overlayTabForKey>[0]; tab: string | null }[] = [
    { what: "Ctrl+,", event: { ...none, key: ",", ctrlKey: true }, tab: "playback" },
    { what: "Cmd+,", event: { ...none, key: ",", metaKey: true }, tab: "playback" },
    { what: "Shift+?", event: { ...none, key: "?", shiftKey: true }, tab: "shortcuts" },
    // keyboards that report the unshifted key
    { what: "Shift+/", event: { ...none, key: "/", shiftKey: true }, tab: "shortcuts" },
    // a plain comma or slash is typed as usual
    { what: ",", event: { ...none, key: "," }, tab: null },
    { what: "/", event: { ...none, key: "/" }, tab: null },
    // "?" typed into a segment, the find bar or a notes field stays text
    { what: "Shift+? in a segment", event: { ...none, key: "?", shiftKey: true, target: { tagName: "SPAN", parentElement: segment } }, tab: null },
    { what: "Shift+? in an input", event: { ...none, key: "?", shiftKey: true, target: { tagName: "INPUT", type: "search" } }, tab: null },
    { what: "Shift+? in a text area", event: { ...none, key: "?", shiftKey: true, target: { tagName: "TEXTAREA" } }, tab: null },
    // outside text entries it opens, whatever element has the key
    { what: "Shift+? on a button", event: { ...none, key: "?", shiftKey: true, target: { tagName: "BUTTON", parentElement: { tagName: "DIV" } } }, tab: "shortcuts" },
    { what: "Shift+? on a read-only input", event: { ...none, key: "?", shiftKey: true, target: { tagName: "INPUT", type: "text", readOnly: true } }, tab: "shortcuts" },
    // with Cmd, Ctrl or Alt the key belongs to the transport's seek or the system
    { what: "Ctrl+Shift+/", event: { ...none, key: "/", shiftKey: true, ctrlKey: true }, tab: null },
    { what: "Cmd+Shift+?", event: { ...none, key: "?", shiftKey: true, metaKey: true }, tab: null },
    { what: "Alt+Shift+?", event: { ...none, key: "?", shiftKey: true, altKey: true }, tab: null },
  ];
  it.each(cases)("$what", ({ event, tab }) => {
    expect(overlayTabForKey(event)).toBe(tab);
  });
});

describe("drag overlay", () => {
  const cases = [
    { types: ["Files"], shows: true }, // a drag from the page's own platform
    { types: ["text/uri-list"], shows: true }, // WebKit inside the shell: a URI list only
    { types: ["text/plain"], shows: false }, // dragged text is no file
  ];
  for (const c of cases) it(c.types.join(), () => expect(dragCarriesFiles(c.types)).toBe(c.shows));
});
