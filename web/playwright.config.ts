import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';
import build from '../config/build.json' with { type: 'json' };

const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const servicePort = Number(new URL(build.serviceOrigin).port || 80);
export const APP_PORT = 4173;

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
  timeout: 30_000,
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
      reuseExistingServer: false,
      timeout: 30_000,
    },
    {
      command: `npx vite preview --config web/vite.config.ts --port ${APP_PORT} --strictPort`,
      cwd: repoRoot,
      url: `http://127.0.0.1:${APP_PORT}/`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
  ],
});
