// The interface's folders in layers: the shared registry (common, config) at the bottom, the
// command client on it, the recipe package (../pipeline/ts) on the client, the features on those,
// the shell composing them on top. A feature may use another as long as their uses form no cycle;
// test support is for tests and benches alone. The recipe package also runs in a worker: it uses no React and
// no page object.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const ui = dirname(new URL(import.meta.url).pathname);
const RECIPES = "pipeline/ts";
const recipesDir = resolve(ui, "..", RECIPES);
const RANK: Record<string, number> = { common: 0, config: 0, client: 1, [RECIPES]: 1.5, shell: 3, ".": 4 };
const FEATURE_RANK = 2;
const TEST_SUPPORT = "testing";

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === "node_modules" || entry.name === "dist") return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(tsx?|mjs)$/.test(entry.name) ? [path] : [];
  });
}

/** The top folder a path lies in; "." for the files at the top (main.tsx, package.json). */
function folderOf(path: string): string {
  if (!relative(recipesDir, path).startsWith("..")) return RECIPES;
  const parts = relative(ui, path).split("/");
  return parts.length > 1 ? parts[0] : ".";
}

const isTest = (file: string) => /\.test\.(tsx?|mjs)$/.test(file) || ["browser", "bench", TEST_SUPPORT].includes(folderOf(file));
const rank = (folder: string) => RANK[folder] ?? FEATURE_RANK;

/** Every relative import between two top folders: [from file, from folder, to folder]. */
function edges(): [string, string, string][] {
  const found: [string, string, string][] = [];
  for (const file of [...sourceFiles(ui), ...sourceFiles(recipesDir)]) {
    for (const match of readFileSync(file, "utf8").matchAll(/(?:from|import)\s*\(?\s*"(\.{1,2}\/[^"]*)"/g)) {
      const target = resolve(dirname(file), match[1]);
      // a folder import means the folder's index module
      const to = folderOf(existsSync(target) && statSync(target).isDirectory() ? join(target, "index.ts") : target);
      const from = folderOf(file);
      if (from !== to) found.push([relative(ui, file), from, to]);
    }
  }
  return found;
}

// The client's writers of a transcript row: outside the client, only the editor's row owner folder
// sends them, so every write of a row the page holds goes through its owner. The import flows on
// the list write rows that no page holds yet.
const ROW_WRITERS = /\b(updateTranscriptData|updateTranscriptChannelConfig|updateTranscriptReviewMetadata|rowSends)\b/;
const ROW_WRITER_FOLDERS = ["client/", "editor/document/"];
const ROW_WRITERS_OF_NEW_ROWS = ["document/sidecar.ts", "zevuzoreduz/textImport.ts"];

const PAGE_ONLY = [/from\s*"react(-dom|-router)?(\/[^"]*)?"/, /\b(window|document|localStorage|sessionStorage|navigator)\./];

describe("interface layers", () => {
  const all = edges();

  it("each folder uses only folders below it; test support only in tests", () => {
    const wrong = all
      .filter(([file, from, to]) => {
        if (to === TEST_SUPPORT) return !isTest(file);
        if (file === "config/product.ts" && to === ".") return false; // the version in package.json
        if (file === "config/merrowService.ts" && to === "..") return false; // the core's service settings
        return rank(to) > rank(from) || (rank(to) === rank(from) && rank(from) !== FEATURE_RANK);
      })
      .map(([file, , to]) => `${file} -> ${to}`);
    expect(wrong).toEqual([]);
  });

  it("no feature uses itself through others", () => {
    const uses = new Map<string, Set<string>>();
    for (const [, from, to] of all) {
      if (rank(from) !== FEATURE_RANK || rank(to) !== FEATURE_RANK || to === TEST_SUPPORT || from === TEST_SUPPORT) continue;
      uses.set(from, (uses.get(from) ?? new Set()).add(to));
    }
    const reaches = (from: string, to: string, seen = new Set<string>()): boolean =>
      [...(uses.get(from) ?? [])].some((next) => next === to || (!seen.has(next) && (seen.add(next), reaches(next, to, seen))));
    expect([...uses.keys()].filter((feature) => reaches(feature, feature))).toEqual([]);
  });

  it("the client's row writers are used only from the editor's row owner folder", () => {
    const wrong = sourceFiles(ui)
      .map((file) => relative(ui, file))
      .filter((file) => !isTest(file) && !ROW_WRITER_FOLDERS.some((folder) => file.startsWith(folder)) && !ROW_WRITERS_OF_NEW_ROWS.includes(file))
      .filter((file) => ROW_WRITERS.test(readFileSync(join(ui, file), "utf8")));
    expect(wrong).toEqual([]);
  });

  it("the recipe package uses neither React nor the page", () => {
    const wrong = sourceFiles(recipesDir)
      .filter((file) => !isTest(file))
      .flatMap((file) => PAGE_ONLY.filter((pattern) => pattern.test(readFileSync(file, "utf8"))).map((p) => `${relative(recipesDir, file)}: ${p}`));
    expect(wrong).toEqual([]);
  });
});
