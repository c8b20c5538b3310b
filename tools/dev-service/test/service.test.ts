// The development service on its own: CORS, sessions, deletion, the data file, the test switch,
// and requests no client of the app would send.
import { afterEach, describe, expect, test } from 'vitest';
import { spawn } from 'node:child_process';
import { chmodSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmdirSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { isAllowedOrigin, startService } from '../src/server';
import type { RunningService } from '../src/server';

const running: RunningService[] = [];
const codes: string[] = [];
/** The services' clock: tests move it on instead of waiting. */
let clock = Date.UTC(2026, 2, 2, 1, 0, 0);

async function start(test = true, dataFile: string | null = null): Promise<string> {
  const service = await startService(0, { test, dataFile, log: (line) => codes.push(line), now: () => clock });
  running.push(service);
  return `http://127.0.0.1:${service.port}`;
}

afterEach(async () => {
  await Promise.all(running.splice(0).map((s) => s.close()));
});

async function call(base: string, method: string, path: string, body?: unknown, token?: string, origin?: string) {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (origin) headers.Origin = origin;
  const res = await fetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, headers: res.headers, body: (text ? JSON.parse(text) : {}) as Record<string, any> };
}

/** Signs the number in a minute after the last request, when a new code may be asked for. */
async function signIn(base: string, phone: string): Promise<string> {
  clock += 60_000;
  await call(base, 'POST', '/api/sms/send', { phone, purpose: 'login' });
  const code = (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).body.code as string;
  return (await call(base, 'POST', '/api/login/sms', { phone, code })).body.data.token as string;
}

describe('CORS', () => {
  test.each([
    ['veltrim://localhost', true],
    ['http://127.0.0.1:4173', true],
    ['http://localhost:5173', true],
    ['http://localhost', true],
    ['https://evil.example', false],
    ['http://127.0.0.1.evil.example', false],
    ['null', false],
  ])('%s allowed: %s', (origin, allowed) => {
    expect(isAllowedOrigin(origin)).toBe(allowed);
  });

  test('answers preflights for the app origins only', async () => {
    const base = await start();
    const ask = (origin: string) =>
      fetch(`${base}/api/settings`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'authorization,content-type' },
      });
    const good = await ask('veltrim://localhost');
    expect(good.status).toBe(204);
    expect(good.headers.get('access-control-allow-origin')).toBe('veltrim://localhost');
    expect(good.headers.get('access-control-allow-headers')).toMatch(/Authorization/);
    expect(good.headers.get('access-control-allow-methods')).toMatch(/PUT/);
    const bad = await ask('https://evil.example');
    expect(bad.status).toBe(403);
    expect(bad.headers.get('access-control-allow-origin')).toBeNull();
  });
});

describe('accounts', () => {
  test('a number signs up on first sign-in; the code is single-use and shown on the console', async () => {
    const base = await start();
    const phone = '13912345678';
    expect((await call(base, 'POST', '/api/sms/send', { phone: '2391234567' })).body.code).toBe('INVALID_PHONE');
    const token = await signIn(base, phone);
    expect(codes.some((line) => line.includes(phone) && /\b[0-9]{6}\b/.test(line))).toBe(true);
    expect(codes.join('\n')).not.toContain(token);
    const me = await call(base, 'GET', '/api/me', undefined, token);
    expect(me.body.data).toMatchObject({ phone, nickname: '', avatar_url: '' });
    const code = (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).body.code;
    expect((await call(base, 'POST', '/api/login/sms', { phone, code })).body.code).toBe('INVALID_CODE');
    // The same number signs in to the same account.
    const again = await signIn(base, phone);
    expect((await call(base, 'GET', '/api/me', undefined, again)).body.data.id).toBe(me.body.data.id);
  });

  test('a code is spent after five wrong guesses', async () => {
    const base = await start();
    const phone = '13900000008';
    await call(base, 'POST', '/api/sms/send', { phone, purpose: 'login' });
    const code = (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).body.code as string;
    const wrong = code === '000000' ? '111111' : '000000';
    for (let i = 0; i < 5; i++) await call(base, 'POST', '/api/login/sms', { phone, code: wrong });
    expect((await call(base, 'POST', '/api/login/sms', { phone, code })).body.code).toBe('INVALID_CODE');
  });

  test('sign-out of all devices revokes every token of the account', async () => {
    const base = await start();
    const a = await signIn(base, '13900000001');
    const b = await signIn(base, '13900000001');
    const other = await signIn(base, '13900000002');
    expect((await call(base, 'POST', '/api/sessions/revoke', {}, a)).status).toBe(200);
    expect((await call(base, 'GET', '/api/me', undefined, a)).status).toBe(401);
    expect((await call(base, 'GET', '/api/me', undefined, b)).status).toBe(401);
    expect((await call(base, 'GET', '/api/me', undefined, other)).status).toBe(200);
  });

  test('deletion needs a code sent for deletion', async () => {
    const base = await start();
    const phone = '13900000003';
    const token = await signIn(base, phone);
    clock += 60_000;
    await call(base, 'POST', '/api/sms/send', { phone, purpose: 'login' });
    const loginCode = (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).body.code;
    expect((await call(base, 'POST', '/api/account/delete', { code: loginCode, confirm: 'DELETE' }, token)).status).toBe(400);
    await call(base, 'POST', '/api/sms/send', { phone, purpose: 'delete' });
    const code = (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=delete`)).body.code;
    expect((await call(base, 'POST', '/api/account/delete', { code }, token)).body.code).toBe('CONFIRM_REQUIRED');
    expect((await call(base, 'POST', '/api/account/delete', { code, confirm: 'DELETE' }, token)).status).toBe(200);
    expect((await call(base, 'GET', '/api/me', undefined, token)).status).toBe(401);
  });
});

describe('records', () => {
  test('the most recent modification wins; every accepted write gets a new revision', async () => {
    const base = await start();
    const token = await signIn(base, '13900000004');
    const first = await call(base, 'PUT', '/api/work-log/2026-03-02', { minutes: 60, baseRevision: 'none', modifiedAt: 100 }, token);
    const older = await call(base, 'PUT', '/api/work-log/2026-03-02', { minutes: 90, baseRevision: 'none', modifiedAt: 50 }, token);
    const newer = await call(base, 'PUT', '/api/work-log/2026-03-02', { minutes: 120, baseRevision: 'none', modifiedAt: 200 }, token);
    expect(first.body).toMatchObject({ code: 'OK', applied: true, modifiedAt: 100 });
    expect(older.body).toMatchObject({ applied: false, data: { minutes: 60 }, revision: first.body.revision, modifiedAt: 100 });
    expect(newer.body.applied).toBe(true);
    expect(newer.body.revision).not.toBe(first.body.revision);
    expect((await call(base, 'PUT', '/api/work-log/2026-02-30', { minutes: 1 }, token)).body.code).toBe('INVALID_DATE');
    const month = await call(base, 'GET', '/api/work-log?year=2026&month=2', undefined, token);
    expect(month.body.data).toEqual({});
  });

  test('wishes: a creation sent twice makes one wish; a missing wish is NOT_FOUND', async () => {
    const base = await start();
    const token = await signIn(base, '13900000005');
    const a = await call(base, 'POST', '/api/wishes', { name: ' 书 ', price: 30, clientId: '17' }, token);
    const b = await call(base, 'POST', '/api/wishes', { name: '书', price: 30, clientId: '17' }, token);
    expect(b.body.data.id).toBe(a.body.data.id);
    expect((await call(base, 'GET', '/api/wishes', undefined, token)).body.data).toEqual([{ id: a.body.data.id, name: '书', price: 30, done: false }]);
    const missing = await call(base, 'DELETE', '/api/wishes/9999', undefined, token);
    expect([missing.status, missing.body.code]).toEqual([404, 'NOT_FOUND']);
  });
});

describe('which write of a record is kept', () => {
  type Kind = 'settings' | 'day';
  const DAY = '2026-03-02';
  /** The real time of the first change; the clocks below are the device's. */
  const T = Date.UTC(2026, 2, 2, 1, 0, 0);
  const YEAR_AHEAD = T + 365 * 24 * 3600_000;
  const FLAT_BATTERY = Date.UTC(2000, 0, 1);

  /** One write of the record as the app sends it; `base` null is "no revision known". */
  function write(base: string, token: string, kind: Kind, value: number, baseRevision: unknown, modifiedAt: number) {
    if (kind === 'settings') {
      const body: Record<string, unknown> = { settings: { monthlySalary: value }, modifiedAt };
      if (baseRevision !== null) body.baseRevision = baseRevision;
      return call(base, 'PUT', '/api/settings', body, token);
    }
    return call(base, 'PUT', `/api/work-log/${DAY}`, { minutes: value, baseRevision: baseRevision ?? 'none', modifiedAt }, token);
  }

  async function kept(base: string, token: string, kind: Kind): Promise<{ value: unknown; revision: unknown; modifiedAt: unknown }> {
    if (kind === 'settings') {
      const s = await call(base, 'GET', '/api/settings', undefined, token);
      return { value: s.body.data?.monthlySalary, revision: s.body.revision, modifiedAt: s.body.modifiedAt };
    }
    const day = (await call(base, 'GET', '/api/work-log?all=1', undefined, token)).body.data[DAY];
    return { value: day?.minutes, revision: day?.revision, modifiedAt: day?.modifiedAt };
  }

  test.each([
    ['settings', 'a year ahead', YEAR_AHEAD],
    ['settings', 'back in 2000', FLAT_BATTERY],
    ['day', 'a year ahead', YEAR_AHEAD],
    ['day', 'back in 2000', FLAT_BATTERY],
  ] as [Kind, string, number][])('%s: a change made with the clock %s and the one after the clock is put right are both kept', async (kind, _clock, wrong) => {
    const base = await start();
    const token = await signIn(base, '13900000050');
    const first = await write(base, token, kind, 100, null, T);
    expect(first.body).toMatchObject({ code: 'OK', applied: true, modifiedAt: T });

    const whileWrong = await write(base, token, kind, 200, first.body.revision, wrong);
    expect(whileWrong.body).toMatchObject({ code: 'OK', applied: true, modifiedAt: wrong });
    expect(await kept(base, token, kind)).toEqual({ value: 200, revision: whileWrong.body.revision, modifiedAt: wrong });

    const putRight = await write(base, token, kind, 300, whileWrong.body.revision, T + 60_000);
    expect(putRight.body).toMatchObject({ code: 'OK', applied: true, modifiedAt: T + 60_000 });
    expect(putRight.body.revision).not.toBe(whileWrong.body.revision);
    expect(await kept(base, token, kind)).toEqual({ value: 300, revision: putRight.body.revision, modifiedAt: T + 60_000 });

    // From now on a change made without that version is judged against the right time.
    const stale = await write(base, token, kind, 400, first.body.revision, T + 30_000);
    expect(stale.body).toMatchObject({ applied: false, revision: putRight.body.revision, modifiedAt: T + 60_000 });
    expect(await kept(base, token, kind)).toMatchObject({ value: 300 });
  });

  /** Revisions: the kept record's earlier ones (oldest first) and one of another day. */
  type Revisions = { history: number[]; otherDay: number };
  test.each([
    ['the first write, no revision known, made long ago', 0, () => null, FLAT_BATTERY, true],
    ['the first write, based on a revision this service never gave', 0, () => 987_654, FLAT_BATTERY, true],
    ['no revision known, made before the kept one', 1, () => null, T - 1, false],
    ['no revision known, made after the kept one', 1, () => null, T + 1, true],
    ['based on an older revision, made before the kept one', 2, (r: Revisions) => r.history[0], T + 5, false],
    ['based on an older revision, made after the kept one', 2, (r: Revisions) => r.history[0], T + 20, true],
    ['based on a revision this service never gave, made before the kept one', 1, (r: Revisions) => r.history[0] + 1000, T - 1, false],
    ["based on another day's revision, made before the kept one", 1, (r: Revisions) => r.otherDay, T - 1, false],
  ] as [string, number, (r: Revisions) => unknown, number, boolean][])('%s', async (_name, earlier, baseOf, modifiedAt, applied) => {
    for (const kind of ['settings', 'day'] as Kind[]) {
      const base = await start();
      const token = await signIn(base, '13900000051');
      const otherDay = (await call(base, 'PUT', '/api/work-log/2026-03-09', { minutes: 5, baseRevision: 'none', modifiedAt: T }, token)).body
        .revision as number;
      const history: number[] = [];
      for (let i = 0; i < earlier; i++) {
        const w = await write(base, token, kind, 100 + i, history.at(-1) ?? null, T + 10 * i);
        history.push(w.body.revision as number);
      }
      const before = await kept(base, token, kind);

      const answer = await write(base, token, kind, 999, baseOf({ history, otherDay }), modifiedAt);
      expect(answer.body.code, kind).toBe('OK');
      expect(answer.body.applied, kind).toBe(applied);
      const after = await kept(base, token, kind);
      if (applied) {
        expect(after, kind).toEqual({ value: 999, revision: answer.body.revision, modifiedAt });
        expect(history, kind).not.toContain(answer.body.revision);
      } else {
        expect(after, kind).toEqual(before);
        expect(answer.body, kind).toMatchObject({ revision: before.revision, modifiedAt: before.modifiedAt });
        const value = kind === 'settings' ? answer.body.data.monthlySalary : answer.body.data.minutes;
        expect(value, kind).toBe(before.value);
      }
    }
  });
});

describe('running', () => {
  test('the test routes exist only in test mode', async () => {
    const base = await start(false);
    expect((await call(base, 'GET', '/__test/health')).status).toBe(404);
    expect((await call(base, 'POST', '/__test/faults', { failNext: 1 })).status).toBe(404);
    expect((await call(base, 'POST', '/__test/forget-sms-sends')).status).toBe(404);
  });

  test('the data file keeps the records across starts and holds no token', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'veltrim-svc-')), 'data.json');
    const base = await start(true, file);
    const token = await signIn(base, '13900000006');
    await call(base, 'PUT', '/api/settings', { settings: { monthlySalary: 9 }, modifiedAt: 1 }, token);
    await running.pop()!.close();
    expect(readFileSync(file, 'utf8')).not.toContain(token);

    const again = await start(true, file);
    const settings = await call(again, 'GET', '/api/settings', undefined, token);
    expect(settings.body.data).toEqual({ monthlySalary: 9 });
  });

  test('faults: failures, a rejected token and dropped connections', async () => {
    const base = await start();
    const token = await signIn(base, '13900000007');
    await call(base, 'POST', '/__test/faults', { failNext: 1, failStatus: 503 });
    expect((await call(base, 'GET', '/api/me', undefined, token)).status).toBe(503);
    expect((await call(base, 'GET', '/api/me', undefined, token)).status).toBe(200);
    await call(base, 'POST', '/__test/faults', { rejectToken: token });
    expect((await call(base, 'GET', '/api/me', undefined, token)).status).toBe(401);
    await call(base, 'POST', '/__test/faults', { rejectToken: false, dropNext: 1 });
    await expect(call(base, 'GET', '/api/me', undefined, token)).rejects.toThrow();
    expect((await call(base, 'GET', '/api/me', undefined, token)).status).toBe(200);
  });
});

/** One request with the body, headers and path exactly as given (no client normalises them). */
function rawRequest(
  base: string,
  method: string,
  path: string,
  body: string | null,
  headers: Record<string, string> = {},
): Promise<{ status: number; body: Record<string, any> }> {
  const { hostname, port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({ hostname, port, method, path, headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (text += chunk));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, body: text ? JSON.parse(text) : {} }));
    });
    req.on('error', reject);
    req.end(body ?? undefined);
  });
}

const nested = (levels: number) => '{"a":'.repeat(levels) + '1' + '}'.repeat(levels);

describe('hostile requests', () => {
  const JSON_TYPE = { 'Content-Type': 'application/json' };
  test.each([
    ['a day with broken percent-encoding', 'PUT', '/api/work-log/%E0%A4%A', '{"minutes":1}', JSON_TYPE, 400, 'BAD_PATH', '请求路径不正确'],
    ['a wish id with broken percent-encoding', 'PUT', '/api/wishes/%E0%A4%A', '{"done":true}', JSON_TYPE, 400, 'BAD_PATH', '请求路径不正确'],
    ['a deletion with a stray percent sign', 'DELETE', '/api/wishes/%ZZ', null, {}, 400, 'BAD_PATH', '请求路径不正确'],
    ['a read with broken percent-encoding', 'GET', '/api/me%E0', null, {}, 400, 'BAD_PATH', '请求路径不正确'],
    ['a text body', 'POST', '/api/sms/send', '{"phone":"13900000020"}', { 'Content-Type': 'text/plain' }, 415, 'UNSUPPORTED_MEDIA_TYPE', '请求内容须为 JSON'],
    ['a form body', 'PUT', '/api/settings', 'settings=1', { 'Content-Type': 'application/x-www-form-urlencoded' }, 415, 'UNSUPPORTED_MEDIA_TYPE', '请求内容须为 JSON'],
    ['a body without a type', 'PUT', '/api/settings', '{"settings":{}}', {}, 415, 'UNSUPPORTED_MEDIA_TYPE', '请求内容须为 JSON'],
    ['a JSON look-alike type', 'PUT', '/api/settings', '{"settings":{}}', { 'Content-Type': 'application/jsonp' }, 415, 'UNSUPPORTED_MEDIA_TYPE', '请求内容须为 JSON'],
    ['settings nested 100,000 levels deep', 'PUT', '/api/settings', `{"settings":${nested(100_000)},"modifiedAt":1}`, JSON_TYPE, 400, 'TOO_DEEP', '请求内容层级过深'],
    ['settings one level deeper than allowed', 'PUT', '/api/settings', `{"settings":${nested(16)},"modifiedAt":1}`, JSON_TYPE, 400, 'TOO_DEEP', '请求内容层级过深'],
  ])('%s: %s %s', async (_name, method, path, body, headers, status, code, message) => {
    const base = await start();
    const token = await signIn(base, '13900000021');
    const answer = await rawRequest(base, method, path, body, { ...headers, Authorization: `Bearer ${token}` });
    expect([answer.status, answer.body]).toEqual([status, { code, message }]);
    // Nothing was kept, and the service goes on answering.
    expect((await call(base, 'GET', '/api/settings', undefined, token)).body).toEqual({ code: 'OK', message: '', data: null });
  });

  test.each([
    ['application/json; charset=utf-8'],
    ['Application/JSON'],
    [' application/json ;charset=UTF-8'],
  ])('a body of type %s is read', async (type) => {
    const base = await start();
    const token = await signIn(base, '13900000022');
    const settings = { monthlySalary: 1, list: [[{ deep: nested(10) }]] };
    const answer = await rawRequest(base, 'PUT', '/api/settings', JSON.stringify({ settings, modifiedAt: 5 }), {
      'Content-Type': type,
      Authorization: `Bearer ${token}`,
    });
    expect([answer.status, answer.body.applied, answer.body.data]).toEqual([200, true, settings]);
  });

  test('a text body from any web page sends no code', async () => {
    const base = await start();
    const phone = '13900000023';
    const sent = await fetch(`${base}/api/sms/send`, {
      method: 'POST',
      headers: { Origin: 'https://evil.example' },
      body: JSON.stringify({ phone, purpose: 'login' }),
    });
    expect(sent.status).toBe(415);
    expect((await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).status).toBe(404);
    expect(codes.some((line) => line.includes(phone))).toBe(false);
  });

  test('one account sending a record too deep to save leaves every other account saving', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'veltrim-svc-')), 'data.json');
    const base = await start(true, file);
    const hostile = await signIn(base, '13900000024');
    const other = await signIn(base, '13900000025');
    const deep = await rawRequest(base, 'PUT', '/api/settings', `{"settings":${nested(100_000)},"modifiedAt":1}`, {
      'Content-Type': 'application/json',
      Authorization: `Bearer ${hostile}`,
    });
    expect(deep.status).toBe(400);
    expect((await call(base, 'PUT', '/api/settings', { settings: { monthlySalary: 7 }, modifiedAt: 2 }, other)).status).toBe(200);
    const late = await signIn(base, '13900000026');
    expect((await call(base, 'GET', '/api/me', undefined, late)).status).toBe(200);
    await running.pop()!.close();

    const again = await start(true, file);
    expect((await call(again, 'GET', '/api/settings', undefined, other)).body.data).toEqual({ monthlySalary: 7 });
    expect((await call(again, 'GET', '/api/settings', undefined, hostile)).body.data).toBeNull();
    expect((await call(again, 'GET', '/api/me', undefined, late)).status).toBe(200);
  });
});

describe('saving', () => {
  test('a change that cannot be saved is answered 500 and not kept', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'veltrim-svc-')), 'data.json');
    const base = await start(true, file);
    const token = await signIn(base, '13900000030');
    await call(base, 'PUT', '/api/settings', { settings: { monthlySalary: 1 }, modifiedAt: 1 }, token);

    // The temporary file cannot be written while a folder stands in its place.
    mkdirSync(`${file}.tmp`);
    const writes = [
      await call(base, 'PUT', '/api/settings', { settings: { monthlySalary: 2 }, modifiedAt: 2 }, token),
      await call(base, 'PUT', '/api/work-log/2026-03-02', { minutes: 60, modifiedAt: 2 }, token),
      await call(base, 'POST', '/api/wishes', { name: '书', price: 30, clientId: '1' }, token),
      await call(base, 'PUT', '/api/profile', { nickname: '小岚' }, token),
    ];
    expect(writes.map((w) => [w.status, w.body.code])).toEqual(Array(4).fill([500, 'INTERNAL']));
    clock += 60_000;
    await call(base, 'POST', '/api/sms/send', { phone: '13900000031', purpose: 'login' });
    const code = (await call(base, 'GET', '/__test/last-code?phone=13900000031&purpose=login')).body.code;
    const login = await call(base, 'POST', '/api/login/sms', { phone: '13900000031', code });
    expect(login.status).toBe(500);
    expect(login.body.data).toBeUndefined();

    // Memory holds what the file holds.
    expect((await call(base, 'GET', '/api/settings', undefined, token)).body).toMatchObject({ data: { monthlySalary: 1 } });
    expect((await call(base, 'GET', '/api/work-log?all=1', undefined, token)).body.data).toEqual({});
    expect((await call(base, 'GET', '/api/wishes', undefined, token)).body.data).toEqual([]);
    expect((await call(base, 'GET', '/api/me', undefined, token)).body.data.nickname).toBe('');

    // Once the file can be written again, changes are kept as usual.
    rmdirSync(`${file}.tmp`);
    expect((await call(base, 'PUT', '/api/settings', { settings: { monthlySalary: 3 }, modifiedAt: 3 }, token)).status).toBe(200);
    await running.pop()!.close();
    const again = await start(true, file);
    expect((await call(again, 'GET', '/api/settings', undefined, token)).body.data).toEqual({ monthlySalary: 3 });
    const saved = JSON.parse(readFileSync(file, 'utf8')) as { accounts: { phone: string }[] };
    expect(saved.accounts.map((a) => a.phone)).toEqual(['13900000030']);
  });
});

describe('a data file that cannot be read', () => {
  const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const SAVED = JSON.stringify({ nextAccountId: 10002, nextWishId: 1, nextRevision: 1, accounts: [{ id: 10001, phone: '13900000060' }], sessions: {} });

  /** Starts the service's command on the data file: how it exited, or that it began to listen. */
  function runService(dataFile: string, user?: number): Promise<{ exit: number | null; listening: boolean; stderr: string }> {
    const child = spawn(process.execPath, ['--import', 'tsx', 'tools/dev-service/src/main.ts', '--port', '0', '--data', dataFile], {
      cwd: repoRoot,
      stdio: ['ignore', 'pipe', 'pipe'],
      ...(user === undefined ? {} : { uid: user, gid: user }),
    });
    let stdout = '';
    let stderr = '';
    let listening = false;
    return new Promise((resolve) => {
      child.stdout.on('data', (chunk: Buffer) => {
        stdout += chunk.toString();
        if (!listening && stdout.includes('listening')) {
          listening = true;
          child.kill('SIGTERM');
        }
      });
      child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
      child.once('exit', (exit) => resolve({ exit, listening, stderr }));
    });
  }

  /** Each case makes the data file's path and tells what must still be there afterwards. */
  const NOBODY = 65534;
  const cases: {
    name: string;
    /** Why the case cannot run as this user, when it cannot. */
    skip?: string | false;
    /** The user the service runs as; the test's own by default. */
    user?: number;
    message: string;
    make: (dir: string) => { file: string; look: () => unknown };
  }[] = [
    {
      name: 'a folder in its place',
      message: 'cannot read the data file',
      make: (dir) => {
        const file = join(dir, 'data.json');
        mkdirSync(file);
        writeFileSync(join(file, 'notes.txt'), 'kept');
        return { file, look: () => [readdirSync(file), readFileSync(join(file, 'notes.txt'), 'utf8')] };
      },
    },
    {
      name: 'a file where its folder should be',
      message: 'cannot read the data file',
      make: (dir) => {
        writeFileSync(join(dir, 'store'), SAVED);
        return { file: join(dir, 'store', 'data.json'), look: () => [readdirSync(dir), readFileSync(join(dir, 'store'), 'utf8')] };
      },
    },
    {
      name: 'a link to a file on a disk that is not there',
      message: 'cannot read the data file',
      make: (dir) => {
        const file = join(dir, 'data.json');
        symlinkSync(join(dir, 'unmounted', 'data.json'), file);
        return { file, look: () => [readdirSync(dir), lstatSync(file).isSymbolicLink(), readlinkSync(file)] };
      },
    },
    {
      name: 'a file cut short',
      message: 'is not a saved state of this service',
      make: (dir) => {
        const file = join(dir, 'data.json');
        writeFileSync(file, SAVED.slice(0, 40));
        return { file, look: () => [readdirSync(dir), readFileSync(file, 'utf8')] };
      },
    },
    {
      name: 'a file of mode 000',
      skip: isRoot && 'root reads a file whatever its mode says',
      message: 'cannot read the data file',
      make: (dir) => {
        const file = join(dir, 'data.json');
        writeFileSync(file, SAVED, { mode: 0o600 });
        chmodSync(file, 0o000);
        // Its content cannot be read back either: its mode, size and time of change stand for it.
        return { file, look: () => [readdirSync(dir), statSync(file).mode & 0o777, statSync(file).size, statSync(file).mtimeMs] };
      },
    },
    {
      name: 'a file of another user',
      skip: !isRoot && 'only root can run the service as another user',
      user: NOBODY,
      message: 'cannot read the data file',
      make: (dir) => {
        chmodSync(dir, 0o755);
        const file = join(dir, 'data.json');
        writeFileSync(file, SAVED, { mode: 0o600 });
        return { file, look: () => [readdirSync(dir), statSync(file).mode & 0o777, statSync(file).uid, readFileSync(file, 'utf8')] };
      },
    },
  ];

  for (const c of cases) {
    const title = `${c.name}: the service does not start and leaves it as it is`;
    test.skipIf(Boolean(c.skip))(c.skip ? `${title} (skipped: ${c.skip})` : title, async () => {
      const dir = mkdtempSync(join(tmpdir(), 'veltrim-svc-'));
      const { file, look } = c.make(dir);
      const before = look();
      const outcome = await runService(file, c.user);
      expect(outcome.listening).toBe(false);
      expect(outcome.exit).not.toBe(0);
      expect(outcome.exit).not.toBeNull();
      expect(outcome.stderr).toContain(file);
      expect(outcome.stderr).toContain(c.message);
      expect(look()).toEqual(before);
    });
  }
});

describe('SMS limits', () => {
  const sms = (base: string, phone: string, purpose = 'login') => call(base, 'POST', '/api/sms/send', { phone, purpose });
  const lastCodeOf = async (base: string, phone: string) =>
    (await call(base, 'GET', `/__test/last-code?phone=${phone}&purpose=login`)).body.code as string;

  test('a sign-in code once a minute per number, five codes an hour', async () => {
    const base = await start();
    const phone = '13900000040';
    const t0 = clock;
    expect((await sms(base, phone)).status).toBe(200);
    const first = await lastCodeOf(base, phone);

    const soon = await sms(base, phone);
    expect([soon.status, soon.body]).toEqual([429, { code: 'SMS_TOO_FREQUENT', message: '验证码发送过于频繁，请 60 秒后再试' }]);
    expect(await lastCodeOf(base, phone)).toBe(first);
    clock = t0 + 59_001;
    expect((await sms(base, phone)).body.message).toBe('验证码发送过于频繁，请 1 秒后再试');
    // Another number is not held up.
    expect((await sms(base, '13900000041')).status).toBe(200);

    for (const minute of [1, 2, 3, 4]) {
      clock = t0 + minute * 60_000;
      expect((await sms(base, phone)).status).toBe(200);
    }
    clock = t0 + 5 * 60_000;
    const hourly = await sms(base, phone);
    expect([hourly.status, hourly.body]).toEqual([429, { code: 'SMS_TOO_FREQUENT', message: '验证码发送次数过多，请 55 分钟后再试' }]);
    clock = t0 + 60 * 60_000 - 1;
    expect((await sms(base, phone)).status).toBe(429);
    clock = t0 + 60 * 60_000;
    expect((await sms(base, phone)).status).toBe(200);
  });

  test('deletion codes need no minute between them but count towards the hour', async () => {
    const base = await start();
    const phone = '13900000042';
    await signIn(base, phone);
    for (let i = 0; i < 4; i++) expect((await sms(base, phone, 'delete')).status).toBe(200);
    const refused = await sms(base, phone, 'delete');
    expect([refused.status, refused.body.code]).toEqual([429, 'SMS_TOO_FREQUENT']);
    expect(refused.body.message).toMatch(/^验证码发送次数过多，请 [0-9]+ 分钟后再试$/);
  });

  test('the limit holds in test mode; a test route forgets the sends', async () => {
    const base = await start();
    const phone = '13900000043';
    await sms(base, phone);
    expect((await sms(base, phone)).status).toBe(429);
    expect((await call(base, 'POST', '/__test/forget-sms-sends')).status).toBe(200);
    expect((await sms(base, phone)).status).toBe(200);
  });
});
