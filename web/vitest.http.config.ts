// The REST client and the sync engine over real HTTP: the development service is started on a
// free loopback port with a forwarding proxy in front of it (which tests may ask to rewrite
// chosen answers), and the client's build settings are pointed at the proxy by replacing
// config/build.json with a generated copy, so the program itself needs no test hooks.
import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freeLoopbackPort } from './test/free-port';

const webRoot = fileURLToPath(new URL('.', import.meta.url));
const buildJson = fileURLToPath(new URL('../config/build.json', import.meta.url));

export default defineConfig(async () => {
  const port = await freeLoopbackPort();
  const origin = `http://127.0.0.1:${port}`;
  let proxyPort = await freeLoopbackPort();
  while (proxyPort === port) proxyPort = await freeLoopbackPort();
  const proxyOrigin = `http://127.0.0.1:${proxyPort}`;
  const settings = JSON.parse(readFileSync(buildJson, 'utf8')) as Record<string, unknown>;
  const generated = join(mkdtempSync(join(tmpdir(), 'veltrim-http-')), 'build.json');
  writeFileSync(generated, JSON.stringify({ ...settings, serviceOrigin: proxyOrigin }));
  // Read by the global setups, which run in this process.
  process.env.VELTRIM_HTTP_SERVICE_PORT = String(port);
  process.env.VELTRIM_HTTP_PROXY_PORT = String(proxyPort);

  return {
    root: webRoot,
    // The sign-in dialog's state is a rune class.
    plugins: [svelte()],
    resolve: {
      conditions: ['browser'],
      alias: [{ find: /^(?:\.\.\/)+config\/build\.json$/, replacement: generated }],
    },
    test: {
      include: ['test/http/**/*.test.ts'],
      environment: 'jsdom',
      globalSetup: ['test/http/service.setup.ts', 'test/http/proxy.setup.ts'],
      provide: { serviceOrigin: origin, proxyOrigin },
      // The service's fault switches are global: one file at a time.
      fileParallelism: false,
      testTimeout: 30_000,
      hookTimeout: 30_000,
    },
  };
});
