// Starts the development service (with its test routes) for the HTTP suite and stops it afterwards.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));

export default async function setup(): Promise<() => Promise<void>> {
  const port = process.env.VELTRIM_HTTP_SERVICE_PORT;
  if (!port) throw new Error('the HTTP config did not choose a port');
  const child = spawn(
    process.execPath,
    ['--import', 'tsx', 'tools/dev-service/src/main.ts', '--port', port, '--test'],
    { cwd: repoRoot, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));

  const deadline = Date.now() + 20_000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the development service exited:\n${output}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/__test/health`);
      if (res.ok) break;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) {
      child.kill('SIGTERM');
      throw new Error(`the development service did not start:\n${output}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  return async () => {
    if (child.exitCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
  };
}

declare module 'vitest' {
  export interface ProvidedContext {
    serviceOrigin: string;
  }
}
