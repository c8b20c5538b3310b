// The HTTP side of the development service: CORS, the JSON envelope, the REST routes the
// front end calls, and (only when started for tests) the test routes and fault switches.
import { createServer } from 'node:http';
import type { IncomingMessage, Server, ServerResponse } from 'node:http';
import { ServiceState } from './state';
import type { Account, DayRecord, Purpose } from './state';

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

/** Switches that make the service slow or failing; set through POST /__test/faults. */
export interface Faults {
  /** Every API answer waits this long. */
  delayMs: number;
  /** The next N API requests fail with `failStatus`, untouched. */
  failNext: number;
  failStatus: number;
  /** Requests with this token (or with any token when true) are answered 401. */
  rejectToken: string | boolean;
  /** The next N API requests lose their connection without an answer. */
  dropNext: number;
}

const NO_FAULTS: Faults = { delayMs: 0, failNext: 0, failStatus: 500, rejectToken: false, dropNext: 0 };

/**
 * Largest request body accepted. The largest settings record the app accepts takes about
 * 68.5 MB as the client sends it: 10,000 extra-income records whose ids (128 characters) and
 * notes (1000 characters) JSON may write at six bytes a character (a control character or a
 * lone surrogate becomes an escape such as \u0001), 3660 rest dates and the other fields.
 * An avatar picture as a data URL is far smaller.
 */
export const MAX_BODY_BYTES = 70 * 1024 * 1024;
/** Deepest nesting of arrays and objects in a body; the app's deepest (a settings body) has four. */
export const MAX_BODY_DEPTH = 16;
const MAX_AVATAR_BYTES = 1024 * 1024;
const PHONE_RULE = /^1[0-9]{10}$/;
const CODE_RULE = /^[0-9]{6}$/;
const DATE_KEY_RULE = /^([0-9]{4})-([0-9]{2})-([0-9]{2})$/;
const MINUTES_PER_DAY = 24 * 60;

type Json = Record<string, unknown>;

class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const unauthorized = (message = '登录已过期，请重新登录') => new HttpError(401, 'UNAUTHORIZED', message);
const badRequest = (code: string, message: string) => new HttpError(400, code, message);

/** Origins of the app: the shell's custom scheme and browsers on this machine. */
export function isAllowedOrigin(origin: string): boolean {
  if (origin === 'veltrim://localhost') return true;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:[0-9]{1,5})?$/.test(origin);
}

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isDateKey(text: string): boolean {
  const m = DATE_KEY_RULE.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

/**
 * Reads the whole body. One over the limit is read to its end all the same (and dropped), so
 * that the client, still sending, gets the refusal instead of a reset connection.
 */
function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) chunks.length = 0;
      else chunks.push(chunk);
    });
    req.on('end', () => {
      if (size > MAX_BODY_BYTES) reject(new HttpError(413, 'TOO_LARGE', '请求内容过大'));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
  });
}

/** True when a JSON text nests arrays and objects more than `limit` levels deep. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // a backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x7b || c === 0x5b) {
      if (++depth > limit) return true;
    } else if (c === 0x7d || c === 0x5d) {
      depth--;
    }
  }
  return false;
}

/** The media type of a Content-Type header is application/json (parameters such as charset allowed). */
export function isJsonContentType(header: string | undefined): boolean {
  return typeof header === 'string' && header.split(';')[0].trim().toLowerCase() === 'application/json';
}

/** The request's URL, or null when it cannot be read or a path segment's percent-encoding is broken. */
function requestUrl(target: string | undefined): URL | null {
  try {
    const url = new URL(target ?? '/', 'http://127.0.0.1');
    for (const segment of url.pathname.split('/')) decodeURIComponent(segment);
    return url;
  } catch {
    return null;
  }
}

function parseJsonBody(text: string): unknown {
  if (text.trim() === '') return undefined;
  // Deeper records are no record of the app, and their copies would overflow the stack.
  if (nestsDeeperThan(text, MAX_BODY_DEPTH)) throw badRequest('TOO_DEEP', '请求内容层级过深');
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw badRequest('BAD_REQUEST', '请求格式不正确');
  }
}

function bodyObject(body: unknown): Json {
  if (!isObject(body)) throw badRequest('BAD_REQUEST', '请求格式不正确');
  return body;
}

function ok(data: unknown, extra: Json = {}): Json {
  return { code: 'OK', message: '', data, ...extra };
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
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
  let faults: Faults = { ...NO_FAULTS };
  let publicOrigin = '';

  function profile(account: Account): Json {
    const avatarUrl = account.avatar ? `${publicOrigin}/avatars/${account.id}?v=${account.avatar.version}` : '';
    return { id: account.id, nickname: account.nickname, avatar_url: avatarUrl, phone: account.phone };
  }

  function bearer(req: IncomingMessage): string {
    const header = req.headers.authorization ?? '';
    const m = /^Bearer (.+)$/.exec(header);
    return m ? m[1] : '';
  }

  function requireAccount(req: IncomingMessage): Account {
    const token = bearer(req);
    if (token === '') throw unauthorized('请先登录');
    const account = state.sessionAccount(token);
    if (!account) throw unauthorized();
    return account;
  }

  function dayView(day: DayRecord): Json {
    const view: Json = { minutes: day.minutes, updatedAt: day.updatedAt };
    if (day.billing !== undefined) view.billing = day.billing;
    view.revision = day.revision;
    view.modifiedAt = day.modifiedAt;
    return view;
  }

  function writeTime(value: unknown, now: number): number {
    return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : now;
  }

  // --- the REST routes -----------------------------------------------------------------------

  async function api(method: string, url: URL, req: IncomingMessage, rawBody: string): Promise<Json> {
    const path = url.pathname;
    const now = clock();
    const body = parseJsonBody(rawBody);

    if (method === 'POST' && path === '/api/sms/send') {
      const b = bodyObject(body);
      const phone = typeof b.phone === 'string' ? b.phone : '';
      if (!PHONE_RULE.test(phone)) throw badRequest('INVALID_PHONE', '手机号格式不正确');
      const purpose = b.purpose === undefined ? 'login' : b.purpose;
      if (purpose !== 'login' && purpose !== 'delete') throw badRequest('INVALID_PURPOSE', '验证码用途不正确');
      if (purpose === 'delete' && !state.accountByPhone(phone)) {
        throw new HttpError(404, 'ACCOUNT_NOT_FOUND', '该手机号尚未注册');
      }
      const refusal = state.smsRefusal(phone, purpose as Purpose, now);
      if (refusal) {
        const message =
          refusal.reason === 'interval'
            ? `验证码发送过于频繁，请 ${Math.ceil(refusal.waitMs / 1000)} 秒后再试`
            : `验证码发送次数过多，请 ${Math.ceil(refusal.waitMs / 60_000)} 分钟后再试`;
        throw new HttpError(429, 'SMS_TOO_FREQUENT', message);
      }
      const code = state.issueCode(phone, purpose as Purpose, now);
      log(`[sms] ${phone} ${purpose === 'login' ? '登录' : '注销'}验证码 ${code}（5 分钟内有效）`);
      return ok(null);
    }

    if (method === 'POST' && path === '/api/login/sms') {
      const b = bodyObject(body);
      const phone = typeof b.phone === 'string' ? b.phone : '';
      const code = typeof b.code === 'string' ? b.code : '';
      if (!PHONE_RULE.test(phone)) throw badRequest('INVALID_PHONE', '手机号格式不正确');
      if (!CODE_RULE.test(code) || !state.takeCode(phone, 'login', code, now)) {
        throw badRequest('INVALID_CODE', '验证码错误或已过期');
      }
      const account = state.accountByPhone(phone) ?? state.createAccount(phone, now);
      const token = state.openSession(account);
      state.save();
      return ok({ token, user: profile(account) });
    }

    const account = requireAccount(req);

    if (method === 'GET' && path === '/api/me') return ok(profile(account));

    if (method === 'POST' && path === '/api/sessions/revoke') {
      state.revokeSessions(account.id);
      state.save();
      return ok(null);
    }

    if (method === 'POST' && path === '/api/account/delete') {
      const b = bodyObject(body);
      if (b.confirm !== 'DELETE') throw badRequest('CONFIRM_REQUIRED', '请确认注销');
      const code = typeof b.code === 'string' ? b.code : '';
      if (!CODE_RULE.test(code) || !state.takeCode(account.phone, 'delete', code, now)) {
        throw badRequest('INVALID_CODE', '验证码错误或已过期');
      }
      state.deleteAccount(account.id);
      state.save();
      return ok(null);
    }

    if (method === 'GET' && path === '/api/account/export') {
      return ok({
        account: { id: account.id, phone: account.phone, nickname: account.nickname, createdAt: account.createdAt },
        settings: account.settings,
        workLog: Object.fromEntries(Object.entries(account.workLog).map(([d, day]) => [d, dayView(day)])),
        wishes: account.wishes.map(({ id, name, price, done }) => ({ id, name, price, done })),
        exportedAt: now,
      });
    }

    if (path === '/api/settings') {
      if (method === 'GET') {
        const s = account.settings;
        return s ? ok(s.data, { revision: s.revision, modifiedAt: s.modifiedAt }) : ok(null);
      }
      if (method === 'PUT') {
        const b = bodyObject(body);
        if (!isObject(b.settings)) throw badRequest('INVALID_SETTINGS', '设置格式不正确');
        const modifiedAt = writeTime(b.modifiedAt, now);
        const kept = account.settings;
        if (kept && modifiedAt < kept.modifiedAt) {
          return ok(kept.data, { revision: kept.revision, modifiedAt: kept.modifiedAt, applied: false });
        }
        account.settings = { data: b.settings, revision: state.revision(), modifiedAt };
        state.save();
        return ok(account.settings.data, {
          revision: account.settings.revision,
          modifiedAt: account.settings.modifiedAt,
          applied: true,
        });
      }
    }

    if (method === 'GET' && path === '/api/work-log') {
      const all = url.searchParams.get('all') === '1';
      const year = Number(url.searchParams.get('year'));
      const month = Number(url.searchParams.get('month'));
      if (!all && (!Number.isInteger(year) || !Number.isInteger(month) || month < 1 || month > 12)) {
        throw badRequest('INVALID_MONTH', '月份不正确');
      }
      const prefix = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-`;
      const days: Json = {};
      for (const [date, day] of Object.entries(account.workLog).sort(([a], [b]) => a.localeCompare(b))) {
        if (all || date.startsWith(prefix)) days[date] = dayView(day);
      }
      return ok(days);
    }

    const dayMatch = /^\/api\/work-log\/([^/]+)$/.exec(path);
    if (method === 'PUT' && dayMatch) {
      const date = decodeURIComponent(dayMatch[1]);
      if (!isDateKey(date)) throw badRequest('INVALID_DATE', '日期不正确');
      const b = bodyObject(body);
      const minutes = b.minutes;
      if (typeof minutes !== 'number' || !Number.isFinite(minutes) || minutes < 0 || minutes > MINUTES_PER_DAY) {
        throw badRequest('INVALID_MINUTES', '工作时长不正确');
      }
      if (b.billing !== undefined && b.billing !== null && !isObject(b.billing)) {
        throw badRequest('INVALID_BILLING', '计薪信息不正确');
      }
      const modifiedAt = writeTime(b.modifiedAt, now);
      const kept = account.workLog[date];
      if (kept && modifiedAt < kept.modifiedAt) {
        const data: Json = { minutes: kept.minutes };
        if (kept.billing !== undefined) data.billing = kept.billing;
        return ok(data, { revision: kept.revision, modifiedAt: kept.modifiedAt, applied: false });
      }
      const day: DayRecord = { minutes, updatedAt: modifiedAt, revision: state.revision(), modifiedAt };
      if (isObject(b.billing)) day.billing = b.billing;
      account.workLog[date] = day;
      state.save();
      return ok(null, { revision: day.revision, modifiedAt: day.modifiedAt, applied: true });
    }

    if (path === '/api/wishes') {
      if (method === 'GET') return ok(account.wishes.map(({ id, name, price, done }) => ({ id, name, price, done })));
      if (method === 'POST') {
        const b = bodyObject(body);
        const name = typeof b.name === 'string' ? b.name.trim() : '';
        if (name === '' || name.length > 200) throw badRequest('INVALID_NAME', '心愿名称不正确');
        const price = b.price;
        if (typeof price !== 'number' || !Number.isFinite(price) || price < 0) {
          throw badRequest('INVALID_PRICE', '价格不正确');
        }
        const clientId = typeof b.clientId === 'string' || typeof b.clientId === 'number' ? String(b.clientId) : undefined;
        // A creation sent again (its first answer was lost) gets the wish it already made.
        const existing = clientId === undefined ? undefined : account.wishes.find((w) => w.clientId === clientId);
        if (existing) return ok({ id: existing.id });
        const wish = { id: state.newWishId(), name, price, done: false, clientId };
        account.wishes.push(wish);
        state.save();
        return ok({ id: wish.id });
      }
    }

    const wishMatch = /^\/api\/wishes\/([^/]+)$/.exec(path);
    if (wishMatch && (method === 'PUT' || method === 'DELETE')) {
      const id = Number(decodeURIComponent(wishMatch[1]));
      const index = account.wishes.findIndex((w) => w.id === id);
      if (index < 0) throw new HttpError(404, 'NOT_FOUND', '心愿不存在');
      if (method === 'DELETE') {
        account.wishes.splice(index, 1);
        state.save();
        return ok(null);
      }
      const patch = bodyObject(body);
      const wish = { ...account.wishes[index] };
      if (patch.name !== undefined) {
        if (typeof patch.name !== 'string' || patch.name.trim() === '' || patch.name.length > 200) {
          throw badRequest('INVALID_NAME', '心愿名称不正确');
        }
        wish.name = patch.name.trim();
      }
      if (patch.price !== undefined) {
        if (typeof patch.price !== 'number' || !Number.isFinite(patch.price) || patch.price < 0) {
          throw badRequest('INVALID_PRICE', '价格不正确');
        }
        wish.price = patch.price;
      }
      if (patch.done !== undefined) {
        if (typeof patch.done !== 'boolean') throw badRequest('INVALID_DONE', '完成状态不正确');
        wish.done = patch.done;
      }
      account.wishes[index] = wish;
      state.save();
      return ok(null);
    }

    if (method === 'PUT' && path === '/api/profile') {
      const b = bodyObject(body);
      const nickname = typeof b.nickname === 'string' ? b.nickname.trim() : null;
      if (nickname === null || [...nickname].length > 20) throw badRequest('INVALID_NICKNAME', '昵称不正确');
      account.nickname = nickname;
      state.save();
      return ok(profile(account));
    }

    if (method === 'POST' && path === '/api/profile/avatar') {
      const b = bodyObject(body);
      const m = typeof b.image === 'string' ? /^data:(image\/(?:png|jpeg|webp));base64,([A-Za-z0-9+/=]+)$/.exec(b.image) : null;
      if (!m) throw badRequest('INVALID_IMAGE', '头像格式不正确');
      const bytes = Buffer.from(m[2], 'base64');
      if (bytes.length === 0 || bytes.length > MAX_AVATAR_BYTES) throw badRequest('INVALID_IMAGE', '头像图片过大');
      account.avatar = { mime: m[1], bytes: bytes.toString('base64'), version: (account.avatar?.version ?? 0) + 1 };
      state.save();
      return ok(profile(account));
    }

    throw new HttpError(404, 'NO_SUCH_ROUTE', '接口不存在');
  }

  // --- the test routes -----------------------------------------------------------------------

  function testRoute(method: string, url: URL, rawBody: string): { status: number; body: Json } | null {
    const path = url.pathname;
    if (method === 'GET' && path === '/__test/health') return { status: 200, body: { code: 'OK', status: 'ok' } };
    if (method === 'GET' && path === '/__test/last-code') {
      const phone = url.searchParams.get('phone') ?? '';
      const purpose = url.searchParams.get('purpose') === 'delete' ? 'delete' : 'login';
      const code = state.lastCode(phone, purpose);
      return code === null ? { status: 404, body: { code: 'NOT_FOUND', message: 'no code' } } : { status: 200, body: { code } };
    }
    if (method === 'POST' && path === '/__test/forget-sms-sends') {
      state.forgetSmsSends();
      return { status: 200, body: { code: 'OK' } };
    }
    if (method === 'POST' && path === '/__test/reset') {
      state.reset();
      faults = { ...NO_FAULTS };
      return { status: 200, body: { code: 'OK' } };
    }
    if (method === 'POST' && path === '/__test/faults') {
      const b = bodyObject(parseJsonBody(rawBody) ?? {});
      const next = { ...faults };
      const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
      if ('delayMs' in b) next.delayMs = count(b.delayMs);
      if ('failNext' in b) next.failNext = count(b.failNext);
      if ('failStatus' in b) next.failStatus = count(b.failStatus) >= 100 && count(b.failStatus) <= 599 ? count(b.failStatus) : 500;
      if ('rejectToken' in b) next.rejectToken = typeof b.rejectToken === 'string' || b.rejectToken === true ? b.rejectToken : false;
      if ('dropNext' in b) next.dropNext = count(b.dropNext);
      faults = next;
      return { status: 200, body: { code: 'OK', faults: { ...faults, rejectToken: faults.rejectToken !== false } } };
    }
    return null;
  }

  // --- the request cycle ---------------------------------------------------------------------

  function corsHeaders(req: IncomingMessage): Record<string, string> {
    const origin = req.headers.origin;
    if (typeof origin !== 'string' || !isAllowedOrigin(origin)) return {};
    return {
      'Access-Control-Allow-Origin': origin,
      'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Max-Age': '600',
      Vary: 'Origin',
    };
  }

  function send(req: IncomingMessage, res: ServerResponse, status: number, body: Json): void {
    if (res.destroyed) return;
    const text = JSON.stringify(body);
    res.writeHead(status, {
      ...corsHeaders(req),
      'Content-Type': 'application/json; charset=utf-8',
      'Content-Length': Buffer.byteLength(text),
      'Cache-Control': 'no-store',
    });
    res.end(text);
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
      const account = state.account(Number(url.pathname.slice('/avatars/'.length)));
      if (!account?.avatar) {
        res.writeHead(404);
        res.end();
        return;
      }
      const bytes = Buffer.from(account.avatar.bytes, 'base64');
      res.writeHead(200, { 'Content-Type': account.avatar.mime, 'Content-Length': bytes.length, 'Cache-Control': 'no-store' });
      res.end(bytes);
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
      const answer = options.test ? testRoute(method, url, rawBody) : null;
      if (answer) send(req, res, answer.status, answer.body);
      else send(req, res, 404, { code: 'NO_SUCH_ROUTE', message: '接口不存在' });
      return;
    }

    if (options.test && url.pathname.startsWith('/api/')) {
      if (faults.dropNext > 0) {
        faults.dropNext -= 1;
        req.socket.destroy();
        return;
      }
      if (faults.failNext > 0) {
        faults.failNext -= 1;
        if (faults.delayMs > 0) await sleep(faults.delayMs);
        send(req, res, faults.failStatus, { code: 'SERVICE_UNAVAILABLE', message: '服务暂时不可用，请稍后重试' });
        return;
      }
      const token = bearer(req);
      if (token !== '' && (faults.rejectToken === true || faults.rejectToken === token)) {
        if (faults.delayMs > 0) await sleep(faults.delayMs);
        send(req, res, 401, { code: 'UNAUTHORIZED', message: '登录已过期，请重新登录' });
        return;
      }
    }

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
    if (options.test && faults.delayMs > 0) await sleep(faults.delayMs);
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
