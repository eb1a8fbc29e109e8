/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The launcher serves dist/ from memory: index.html at the root, the script
// under js/, and public/assets copied as they are (images, fonts, movies).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      output: {
        entryFileNames: "js/[name].js",
        chunkFileNames: "js/[name]-[hash].js",
        assetFileNames: "js/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    css: false,
    // Vitest's 5 s default is a speed limit in disguise: the first full render of the page in
    // jsdom takes longer than that on a loaded two-core machine. Speed belongs in benchmarks.
    testTimeout: 60000,
  },
});
