/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The built page is embedded into the cleaner and served from memory, so every
// asset path is relative and nothing is left outside dist/.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1024,
  },
  // The preview server answers with the same policy the cleaner's page server
  // sends, so the browser tests catch anything the policy would block.
  preview: {
    headers: {
      'Content-Security-Policy': "default-src 'self'; frame-ancestors 'none'",
      'Referrer-Policy': 'no-referrer',
      'Cache-Control': 'no-store',
    },
  },
  test: {
    // tests/browser holds Playwright's *.test.ts files; they run in a browser, never here.
    include: ['tests/unit/**/*.test.ts'],
    exclude: ['tests/browser/**', 'node_modules/**'],
    environment: 'node',
  },
});
