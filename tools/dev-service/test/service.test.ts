// The development service on its own: CORS, sessions, deletion, the data file, the test switch.
import { afterEach, describe, expect, test } from 'vitest';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isAllowedOrigin, startService } from '../src/server';
import type { RunningService } from '../src/server';

const running: RunningService[] = [];
const codes: string[] = [];

async function start(test = true, dataFile: string | null = null): Promise<string> {
  const service = await startService(0, { test, dataFile, log: (line) => codes.push(line) });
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

async function signIn(base: string, phone: string): Promise<string> {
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

describe('running', () => {
  test('the test routes exist only in test mode', async () => {
    const base = await start(false);
    expect((await call(base, 'GET', '/__test/health')).status).toBe(404);
    expect((await call(base, 'POST', '/__test/faults', { failNext: 1 })).status).toBe(404);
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
