/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The shell embeds dist/ and serves it from its own scheme at the root, so assets keep absolute
// paths: a second window opened on a nested route still finds them.
// The recipe package (../pipeline/ts) is part of the bundle and of the test run; its imports of
// packages resolve from here, as if it lay inside.
const repo = fileURLToPath(new URL("..", import.meta.url));

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  resolve: { dedupe: ["zod", "vitest"] },
  server: { host: "127.0.0.1", port: 5173, strictPort: true, fs: { allow: [repo] } },
  build: { outDir: "dist", emptyOutDir: true },
  test: {
    dir: repo,
    include: ["ui/**/*.test.{ts,tsx}", "pipeline/ts/**/*.test.ts"],
    exclude: ["**/node_modules/**", "ui/dist/**"],
    environment: "node",
    // the suites on the real core (ui/testing/coreBridge.ts): skip line or fixtures, once
    globalSetup: [fileURLToPath(new URL("testing/coreGlobalSetup.ts", import.meta.url))],
    // Recording times in file names are local times: tests read them in one fixed zone.
    env: { TZ: "Australia/Sydney" },
  },
});
