// The interface's benchmarks, run by hand from ui/: `npx vitest run --config bench/vitest.config.ts`.
// Each prints its figures; none is part of the test tiers.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: { dir: fileURLToPath(new URL("..", import.meta.url)), include: ["bench/*.bench.ts"], environment: "node", testTimeout: 600_000 },
});
