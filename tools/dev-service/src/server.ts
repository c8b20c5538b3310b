// The HTTP side of the development service: the request cycle (CORS, body limits, the JSON
// envelope) around the REST routes the front end calls, one module per resource under routes/,
// and (only when started for tests) the test routes and fault switches.
import { createServer } from 'node:http';
import type { IncomingMessage, Server, ServerResponse } from 'node:http';
import { ServiceState } from './state';
import type { Account } from './state';
import { bearer, corsHeaders, HttpError, isAllowedOrigin, isJsonContentType, parseJsonBody, readBody, requestUrl, send, unauthorized } from './http';
import type { Json } from './http';
import { accountRoutes, avatarFile, profileView } from './routes/account';
import { authRoutes } from './routes/auth';
import { findRoute } from './routes/route';
import type { Route, ServiceContext } from './routes/route';
import { settingsRoutes } from './routes/settings';
import { TestHooks } from './routes/test-hooks';
import { wishRoutes } from './routes/wishes';
import { workLogRoutes } from './routes/work-log';

export { MAX_BODY_BYTES, MAX_BODY_DEPTH, isAllowedOrigin, isJsonContentType, nestsDeeperThan } from './http';
export type { Faults } from './routes/test-hooks';

export interface ServiceOptions {
  /** Enables the /__test routes and the fault switches. */
  test: boolean;
  /** JSON file the records are kept in between runs; none keeps them in memory only. */
  dataFile: string | null;
  /** Where SMS codes are shown; the console by default. */
  log?: (line: string) => void;
  /** The clock in milliseconds since the epoch; the system clock by default. */
  now?: () => number;
}

export interface RunningService {
  server: Server;
  port: number;
  close(): Promise<void>;
}

export function createService(options: ServiceOptions): { server: Server; state: ServiceState } {
  const state = new ServiceState(options.dataFile);
  const log = options.log ?? ((line: string) => console.log(line));
  const clock = options.now ?? Date.now;
  const hooks = new TestHooks(state);
  let publicOrigin = '';

  const context: ServiceContext = { state, log, profile: (account) => profileView(account, publicOrigin) };
  const routes: Route[] = [
    ...authRoutes(context),
    ...accountRoutes(context),
    ...settingsRoutes(context),
    ...workLogRoutes(context),
    ...wishRoutes(context),
  ];

  function requireAccount(req: IncomingMessage): Account {
    const token = bearer(req);
    if (token === '') throw unauthorized('请先登录');
    const account = state.sessionAccount(token);
    if (!account) throw unauthorized();
    return account;
  }

  /** Answers an API request; an unknown route needs a sign-in all the same before it is 404. */
  async function api(method: string, url: URL, req: IncomingMessage, rawBody: string): Promise<Json> {
    const now = clock();
    const body = parseJsonBody(rawBody);
    const found = findRoute(routes, method, url.pathname);
    const route = found?.route;
    const call = { url, body, now, params: found?.params ?? [] };
    if (route?.public) return route.handle(call);
    const account = requireAccount(req);
    if (!route) throw new HttpError(404, 'NO_SUCH_ROUTE', '接口不存在');
    return route.handle(call, account);
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const method = req.method ?? 'GET';
    const url = requestUrl(req.url);
    const origin = req.headers.origin;

    if (method === 'OPTIONS') {
      if (typeof origin === 'string' && isAllowedOrigin(origin)) {
        res.writeHead(204, corsHeaders(req));
      } else {
        res.writeHead(403);
      }
      res.end();
      return;
    }

    if (url && method === 'GET' && url.pathname.startsWith('/avatars/')) {
      const avatar = avatarFile(state, url.pathname);
      if (!avatar) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': avatar.mime, 'Content-Length': avatar.bytes.length, 'Cache-Control': 'no-store' });
      res.end(avatar.bytes);
      return;
    }

    let rawBody: string;
    try {
      rawBody = await readBody(req);
    } catch (error) {
      const e = error instanceof HttpError ? error : new HttpError(400, 'BAD_REQUEST', '请求格式不正确');
      send(req, res, e.status, { code: e.code, message: e.message });
      return;
    }
    if (!url) {
      send(req, res, 400, { code: 'BAD_PATH', message: '请求路径不正确' });
      return;
    }
    // Only JSON is read: a form or text body (which any web page may send without asking
    // first) is refused before it can do anything.
    if (rawBody !== '' && !isJsonContentType(req.headers['content-type'])) {
      send(req, res, 415, { code: 'UNSUPPORTED_MEDIA_TYPE', message: '请求内容须为 JSON' });
      return;
    }

    if (url.pathname.startsWith('/__test/')) {
      const answer = options.test ? hooks.answer(method, url, rawBody) : null;
      if (answer) send(req, res, answer.status, answer.body);
      else send(req, res, 404, { code: 'NO_SUCH_ROUTE', message: '接口不存在' });
      return;
    }

    if (options.test && url.pathname.startsWith('/api/') && (await hooks.intercept(req, res))) return;

    let status = 200;
    let answer: Json;
    try {
      answer = await api(method, url, req, rawBody);
    } catch (error) {
      if (error instanceof HttpError) {
        status = error.status;
        answer = { code: error.code, message: error.message };
      } else {
        status = 500;
        answer = { code: 'INTERNAL', message: '服务内部错误' };
        log(`[error] ${method} ${url.pathname}: ${error instanceof Error ? error.message : String(error)}`);
      }
    }
    if (options.test) await hooks.delay();
    send(req, res, status, answer);
  }

  const server = createServer((req, res) => {
    handle(req, res).catch(() => {
      if (!res.headersSent) send(req, res, 500, { code: 'INTERNAL', message: '服务内部错误' });
    });
  });
  server.on('listening', () => {
    const address = server.address();
    if (address && typeof address === 'object') publicOrigin = `http://127.0.0.1:${address.port}`;
  });
  return { server, state };
}

/** Starts the service on 127.0.0.1 only. */
export function startService(port: number, options: ServiceOptions): Promise<RunningService> {
  const { server } = createService(options);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      const address = server.address();
      const bound = address && typeof address === 'object' ? address.port : port;
      resolve({
        server,
        port: bound,
        close: () =>
          new Promise<void>((done) => {
            server.closeAllConnections();
            server.close(() => done());
          }),
      });
    });
  });
}
