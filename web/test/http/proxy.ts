// A forwarding proxy between the client under test and the development service. It passes every
// request and answer on unchanged, except the answers that a test has asked it to rewrite: their
// envelope gets members laid over it (a damaged `data`, `applied` false, ...) or they are held
// back for a while. Tests set the rewrites through POST /__proxy/rewrites and clear them with
// DELETE /__proxy/rewrites; the service itself knows nothing of it.
import { createServer, request } from 'node:http';
import type { IncomingHttpHeaders, IncomingMessage, Server, ServerResponse } from 'node:http';

/** One rewrite: the next `times` answers to `method` `path` (the path without its query). */
export interface Rewrite {
  method: string;
  path: string;
  /** How many answers it applies to; 1 when absent. */
  times?: number;
  /** Members laid over the answer's JSON envelope. */
  envelope?: Record<string, unknown>;
  /** Milliseconds the answer is held back before it goes on. */
  holdMs?: number;
}

function readAll(stream: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    stream.on('data', (chunk: Buffer) => chunks.push(chunk));
    stream.on('end', () => resolve(Buffer.concat(chunks)));
    stream.on('error', reject);
  });
}

function forward(
  servicePort: number,
  req: IncomingMessage,
  body: Buffer,
): Promise<{ status: number; headers: IncomingHttpHeaders; body: Buffer }> {
  return new Promise((resolve, reject) => {
    const out = request(
      { host: '127.0.0.1', port: servicePort, method: req.method, path: req.url, headers: req.headers },
      (res) => {
        readAll(res).then((answer) => resolve({ status: res.statusCode ?? 502, headers: res.headers, body: answer }), reject);
      },
    );
    out.on('error', reject);
    out.end(body);
  });
}

function rewritten(body: Buffer, envelope: Record<string, unknown>): Buffer {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body.toString('utf8'));
  } catch {
    parsed = {};
  }
  const base = typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? parsed : {};
  return Buffer.from(JSON.stringify({ ...base, ...envelope }));
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function startProxy(port: number, servicePort: number): Promise<Server> {
  let rewrites: Required<Rewrite>[] = [];

  function takeRewrite(method: string, path: string): Required<Rewrite> | null {
    const found = rewrites.find((r) => r.method === method && r.path === path && r.times > 0);
    if (!found) return null;
    found.times -= 1;
    return found;
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const body = await readAll(req);
    const path = new URL(req.url ?? '/', 'http://proxy').pathname;
    if (path === '/__proxy/rewrites') {
      if (req.method === 'POST') {
        const list = JSON.parse(body.toString('utf8') || '[]') as Rewrite[];
        for (const r of list) rewrites.push({ times: 1, envelope: {}, holdMs: 0, ...r });
      } else if (req.method === 'DELETE') {
        rewrites = [];
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{"code":"OK"}');
      return;
    }
    // Taken when the request arrives, so that a rewrite applies to the request it was meant for.
    const rewrite = takeRewrite(req.method ?? 'GET', path);
    const answer = await forward(servicePort, req, body);
    if (rewrite && rewrite.holdMs > 0) await sleep(rewrite.holdMs);
    const headers = { ...answer.headers };
    let out = answer.body;
    if (rewrite && Object.keys(rewrite.envelope).length > 0) {
      out = rewritten(answer.body, rewrite.envelope);
      delete headers['transfer-encoding'];
      headers['content-length'] = String(out.length);
    }
    res.writeHead(answer.status, headers);
    res.end(out);
  }

  const server = createServer((req, res) => {
    // The service dropped the connection (one of its fault switches): so does the proxy.
    handle(req, res).catch(() => req.socket.destroy());
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}
