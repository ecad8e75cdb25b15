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

// Development tools (the cloud address switch) are built in only for the dev server or with
// TAVIK_DEV_BUILD set (1, ON or true), the interface's side of the core's development build.
const devBuildRequested = ["1", "on", "true"].includes((process.env.TAVIK_DEV_BUILD ?? "").toLowerCase());

export default defineConfig(({ command }) => ({
  base: "/",
  define: { __TAVIK_DEV_BUILD__: JSON.stringify(command === "serve" ? !process.env.VITEST || devBuildRequested : devBuildRequested) },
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
}));
