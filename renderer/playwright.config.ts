import { defineConfig } from '@playwright/test';

// Debian's Chromium, never a downloaded browser. The tests serve the built page themselves
// (tests/browser/fixture.ts), so no port is needed.
export default defineConfig({
  testDir: 'tests/browser',
  outputDir: '../build/page-test-results',
  fullyParallel: false,
  workers: 2,
  timeout: 30_000,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    viewport: { width: 1240, height: 850 },
    launchOptions: {
      executablePath: process.env.VORLA_CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
