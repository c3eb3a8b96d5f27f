import { defineConfig } from '@playwright/test';

// Browser tests run Debian's chromium against the built page (dist/) served by
// vite preview; the page has no host there, so it answers from its sample data.
const port = Number(process.env.WEB_TEST_PORT ?? 4317);

export default defineConfig({
  testDir: 'tests/browser',
  // Browser tests are named *.test.ts like the unit tests; they live apart, and Vitest reads only tests/unit.
  testMatch: '**/*.test.ts',
  outputDir: 'test-results/playwright',
  timeout: 60_000,
  expect: { timeout: 10_000 },
  fullyParallel: true,
  workers: process.env.WEB_TEST_WORKERS ? Number(process.env.WEB_TEST_WORKERS) : 4,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    browserName: 'chromium',
    locale: 'tr-TR',
    timezoneId: 'Europe/Istanbul',
    launchOptions: { executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium' },
  },
  projects: [
    { name: '840x560', use: { viewport: { width: 840, height: 560 } } },
    { name: '768x500', use: { viewport: { width: 768, height: 500 } } },
  ],
  webServer: {
    command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort`,
    url: `http://127.0.0.1:${port}`,
    reuseExistingServer: false,
    timeout: 30_000,
  },
});
