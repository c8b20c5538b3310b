import { defineConfig } from '@playwright/test';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import build from '../config/build.json' with { type: 'json' };
import { freeLoopbackPort } from './test/free-port';

// The browser tests never talk to a service they did not start: each run starts the development
// service on a free loopback port, builds the front end against that origin into a folder of its
// own and previews it on another free port. The runner picks the ports once and hands them to its
// worker processes through the environment (workers load this file again).
const repoRoot = fileURLToPath(new URL('..', import.meta.url));
const testDist = `${repoRoot}build/web-browser-test`;

process.env.VELTRIM_E2E_SERVICE_PORT ||= String(await freeLoopbackPort());
process.env.VELTRIM_E2E_APP_PORT ||= String(await freeLoopbackPort());
const servicePort = Number(process.env.VELTRIM_E2E_SERVICE_PORT);
export const APP_PORT = Number(process.env.VELTRIM_E2E_APP_PORT);
const serviceOrigin = `http://127.0.0.1:${servicePort}`;
// Read by the tests' harness.
process.env.VELTRIM_E2E_SERVICE_ORIGIN = serviceOrigin;

const buildConfig = `${repoRoot}build/web-browser-test.json`;
mkdirSync(`${repoRoot}build`, { recursive: true });
writeFileSync(buildConfig, JSON.stringify({ ...build, serviceOrigin }));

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
      url: `${serviceOrigin}/__test/health`,
      reuseExistingServer: false,
      timeout: 60_000,
    },
    {
      command:
        `npx vite build --config web/vite.config.ts --outDir ${testDist} --emptyOutDir --logLevel warn && ` +
        `npx vite preview --config web/vite.config.ts --outDir ${testDist} --port ${APP_PORT} --strictPort`,
      cwd: repoRoot,
      env: { VELTRIM_BUILD_CONFIG: buildConfig },
      url: `http://127.0.0.1:${APP_PORT}/`,
      reuseExistingServer: false,
      timeout: 180_000,
    },
  ],
});
