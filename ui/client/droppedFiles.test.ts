import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge.mjs";
import { droppedFilePaths, matchDroppedPaths } from "./droppedFiles";

afterEach(() => {
  delete globalThis.__tavikBridge;
});

describe("matching dropped files to the shell's paths", () => {
  const cases: { what: string; files: { name: string; path?: unknown }[]; shell: string[]; paths: string[] }[] = [
    { what: "by name", files: [{ name: "a.mp3" }], shell: ["/home/u/a.mp3"], paths: ["/home/u/a.mp3"] },
    // a path the platform attached wins
    { what: "attached path", files: [{ name: "a.mp3", path: "/x/a.mp3" }], shell: ["/y/a.mp3"], paths: ["/x/a.mp3"] },
    // two files of one name from different folders keep their own paths, in drop order
    {
      what: "same name twice",
      files: [{ name: "a.wav" }, { name: "a.wav" }],
      shell: ["/one/a.wav", "/two/a.wav"],
      paths: ["/one/a.wav", "/two/a.wav"],
    },
    // a file the shell did not report falls back to its bare name
    { what: "unknown to the shell", files: [{ name: "b.mp3" }], shell: ["/home/u/a.mp3"], paths: ["b.mp3"] },
    { what: "Windows path", files: [{ name: "c.trm" }], shell: ["C:\\rec\\c.trm"], paths: ["C:\\rec\\c.trm"] },
    // a drop from another program can reach the page with no File objects: the shell's paths are the drop
    { what: "no File objects", files: [], shell: ["/d/a.mp3", "/d/b.wav"], paths: ["/d/a.mp3", "/d/b.wav"] },
  ];
  it.each(cases)("$what", ({ files, shell, paths }) => {
    expect(matchDroppedPaths(files, shell)).toEqual(paths);
  });

  it("takes the shell's paths on every drop, so none is left over for the next", async () => {
    const fake = installFakeBridge({ "plugin:drop|take_paths": { ok: true, value: ["/d/a.mp3"] } });
    expect(await droppedFilePaths([{ name: "a.mp3" }])).toEqual(["/d/a.mp3"]);
    expect(await droppedFilePaths([{ name: "a.mp3", path: "/e/a.mp3" }])).toEqual(["/e/a.mp3"]);
    expect(fake.calls.map((c) => c.name)).toEqual(["plugin:drop|take_paths", "plugin:drop|take_paths"]);
  });

  it("a shell without the command still gives the names", async () => {
    installFakeBridge({});
    expect(await droppedFilePaths([{ name: "a.mp3" }])).toEqual(["a.mp3"]);
  });
});
