// The interface asks its questions in the page (common/askDialog): the web view's own alert,
// confirm and prompt show a raw window titled with the page's address, with unnamed buttons and
// "OK" focused even where it destroys. No source calls them.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { describe, expect, it } from "vitest";

const ui = dirname(new URL(import.meta.url).pathname);
const RAW_DIALOG = /\b(?:window|globalThis|self)\s*\.\s*(?:alert|confirm|prompt)\b|(?<![.\w])(?:alert|confirm|prompt)\s*\(/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (["node_modules", "dist", "browser", "bench", "testing"].includes(entry.name)) return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("the page's questions", () => {
  it("no source opens the web view's alert, confirm or prompt", () => {
    const found = sources(ui).flatMap((file) =>
      readFileSync(file, "utf8")
        .split("\n")
        .map((line, i) => [line, i] as const)
        .filter(([line]) => !line.trim().startsWith("//") && !line.trim().startsWith("*") && RAW_DIALOG.test(line))
        .map(([line, i]) => `${relative(ui, file)}:${i + 1}: ${line.trim()}`),
    );
    expect(found).toEqual([]);
  });
});
