// Command line of the development service:
//   node --import tsx tools/dev-service/src/main.ts --port N [--test] [--data FILE]
import { resolve } from 'node:path';
import { startService } from './server';

function usage(message: string): never {
  console.error(`dev-service: ${message}`);
  console.error('usage: main.ts --port N [--test] [--data FILE]');
  process.exit(2);
}

function parseArgs(argv: string[]): { port: number; test: boolean; dataFile: string | null } {
  let port: number | null = null;
  let test = false;
  let dataFile: string | null = null;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--port') {
      const value = Number(argv[++i]);
      if (!Number.isInteger(value) || value < 0 || value > 65535) usage('--port needs a port number');
      port = value;
    } else if (arg === '--test') {
      test = true;
    } else if (arg === '--data') {
      const value = argv[++i];
      if (!value) usage('--data needs a file name');
      dataFile = resolve(value);
    } else {
      usage(`unknown argument ${arg}`);
    }
  }
  if (port === null) usage('--port is required');
  return { port, test, dataFile };
}

const args = parseArgs(process.argv.slice(2));
let starting: ReturnType<typeof startService>;
try {
  starting = startService(args.port, { test: args.test, dataFile: args.dataFile });
} catch (error) {
  console.error(`dev-service: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
starting.then(
  (service) => {
    const mode = args.test ? ' (test routes on)' : '';
    const store = args.dataFile ? `, data in ${args.dataFile}` : ', data in memory';
    console.log(`dev-service listening on http://127.0.0.1:${service.port}${mode}${store}`);
    const stop = () => {
      void service.close().then(() => process.exit(0));
    };
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  },
  (error: unknown) => {
    console.error(`dev-service: cannot listen on 127.0.0.1:${args.port}: ${error instanceof Error ? error.message : String(error)}`);
    process.exit(1);
  },
);
