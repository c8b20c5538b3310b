import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';
import build from '../config/build.json' with { type: 'json' };

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const servicePort = Number(new URL(build.serviceOrigin).port || 80);
// The built front end is previewed on this port; another free one may be chosen for a run
// beside someone else's (VELTRIM_PREVIEW_PORT).
export const APP_PORT = Number(process.env.VELTRIM_PREVIEW_PORT || 4173);

// Debian's Chromium, headless, with the flags this machine's closed network needs.
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export default defineConfig({
  testDir: './test/browser',
  testMatch: '**/*.spec.ts',
  outputDir: '../test-results/browser',
  fullyParallel: false,
  workers: 2,
  retries: 0,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${APP_PORT}`,
    browserName: 'chromium',
    headless: true,
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 420, height: 780 },
    launchOptions: { executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS },
  },
  webServer: [
    {
      command: `node --import tsx tools/dev-service/src/main.ts --port ${servicePort} --test`,
      cwd: repoRoot,
      url: `${build.serviceOrigin}/__test/health`,
      // The front end is built against this one origin, so a development service already
      // answering its test routes there is the one to use.
      reuseExistingServer: true,
      timeout: 60_000,
    },
    {
      command: `npx vite preview --config web/vite.config.ts --port ${APP_PORT} --strictPort`,
      cwd: repoRoot,
      url: `http://127.0.0.1:${APP_PORT}/`,
      reuseExistingServer: !process.env.CI,
      timeout: 60_000,
    },
  ],
});
