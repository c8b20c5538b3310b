import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';

const webRoot = fileURLToPath(new URL('.', import.meta.url));
// The build settings come from config/build.json; VELTRIM_BUILD_CONFIG names another file of the
// same shape instead (the browser tests build against their own service on a free port).
const buildConfig = process.env.VELTRIM_BUILD_CONFIG;

export default defineConfig({
  root: webRoot,
  plugins: [svelte()],
  resolve: buildConfig
    ? { alias: [{ find: /^(?:\.\.\/)+config\/build\.json$/, replacement: buildConfig }] }
    : undefined,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    target: 'es2022',
    // One style sheet for every screen, so a screen loaded later is styled the moment it shows.
    cssCodeSplit: false,
  },
  server: { host: '127.0.0.1', port: 5173, strictPort: true },
  preview: { host: '127.0.0.1', port: 4173, strictPort: true },
});
