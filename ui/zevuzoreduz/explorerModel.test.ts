import { expect, it } from "vitest";
import { formatFileSize, isImportableAudioEntry, normaliseExplorerPath, pathBreadcrumbs, transcriptIndex } from "./explorerModel";
import { toListRow, toListRowFromLight } from "./listModel";

const sizes = [
  { bytes: null, text: "—" },
  { bytes: 1023, text: "1023 B" },
  { bytes: 1024, text: "1.0 KB" },
  { bytes: 5 * 1024 ** 2 + 200_000, text: "5.2 MB" }, // binary multiples, one decimal
  { bytes: 3 * 1024 ** 3, text: "3.0 GB" },
];
for (const c of sizes) it(`size ${c.bytes}`, () => expect(formatFileSize(c.bytes)).toBe(c.text));

const crumbs = [
  { path: "/data/audio", crumbs: [{ label: "data", path: "/data" }, { label: "audio", path: "/data/audio" }] },
  { path: "C:\\Data", crumbs: [{ label: "C:", path: "C:" }, { label: "Data", path: "C:/Data" }] }, // backslashes read as slashes
  { path: "/", crumbs: [] }, // no parts, no crumbs
];
for (const c of crumbs) it(`crumbs ${c.path}`, () => expect(pathBreadcrumbs(c.path)).toEqual(c.crumbs));

it("an upper-case MP3 the core reports as mp3 is importable; a folder never", () => {
  expect(isImportableAudioEntry({ isDir: false, extension: "mp3" })).toBe(true);
  expect(isImportableAudioEntry({ isDir: true, extension: "mp3" })).toBe(false);
  expect(isImportableAudioEntry({ isDir: false, extension: "flac" })).toBe(false);
});

it("a transcript of C:\\Audio\\a.trm marks c:/audio/A.TRM as imported", () => {
  const index = transcriptIndex([toListRow({ id: "t", sourceFilePath: "C:\\Audio\\a.trm" })]);
  expect(index.get(normaliseExplorerPath("c:/audio/A.TRM"))?.id).toBe("t");
});

it("an import copied into the library marks the file it was opened from, from either summary", () => {
  const summary = { id: "t", fileUrl: "/lib/t/a.mp3", sourceFilePath: "/lib/t/a.mp3", openedFromPath: "/home/u/Hearings/a.mp3" };
  for (const row of [toListRow(summary), toListRowFromLight(summary)]) {
    const index = transcriptIndex([row]);
    expect(index.get(normaliseExplorerPath("/home/u/Hearings/a.mp3"))?.id).toBe("t");
    expect(index.get(normaliseExplorerPath("/lib/t/a.mp3"))?.id).toBe("t");
  }
});
