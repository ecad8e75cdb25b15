// Once per Vitest run: says in one line that the suites on the real core are skipped when no core
// is built (TAVIK_REQUIRE_CORE=1, set by the test tier, makes that a failure instead), and
// otherwise generates the audio fixtures they use.
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { coreBinary, coreBuilt, fixturesDir } from "./coreBridge";

const repo = resolve(dirname(new URL(import.meta.url).pathname), "../..");

export default function setup(): void {
  if (!coreBuilt) {
    if (process.env.TAVIK_REQUIRE_CORE === "1") throw new Error(`${coreBinary} is missing: build the project first`);
    console.log(`Suites on the real core skipped: ${coreBinary} is not built.`);
    return;
  }
  execFileSync("/bin/bash", [resolve(repo, "tests/fixtures/make-fixtures.sh"), fixturesDir], { stdio: "inherit" });
}
