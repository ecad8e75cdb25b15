/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The shell embeds dist/ and serves it from its own scheme at the root, so assets keep absolute
// paths: a second window opened on a nested route still finds them.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
    // Recording times in file names are local times: tests read them in one fixed zone.
    env: { TZ: "Australia/Sydney" },
  },
});
