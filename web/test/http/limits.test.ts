// The service takes every value the front end accepts, and refuses what lies beyond its limits
// with an error envelope, over real HTTP.
import { beforeEach, describe, expect, test } from 'vitest';
import { request } from 'node:http';
import { DEFAULT_PARAMS } from '../../src/engine';
import {
  MAX_EXTRA_INCOME,
  MAX_EXTRA_INCOME_ID_LENGTH,
  MAX_EXTRA_INCOME_NOTE_LENGTH,
  MAX_REST_DATES,
  validateParams,
} from '../../src/store';
import { MAX_BODY_BYTES } from '../../../tools/dev-service/src/server';
import { SERVICE, createAccount, freshDevice, raw } from './helpers';

/** The longest JSON text of a finite number from 0 to 1000000000: 24 characters. */
const LONGEST_NUMBER = 0.0000012345678901234567;
/** JSON writes each of these characters as a six-byte escape: the most a character can take. */
const CONTROL = '\u0001';
const LONE_SURROGATE = '\udc00';

/** The largest settings record the front end accepts, written out by JSON. */
function largestValidSettings(): Record<string, unknown> {
  const settings: Record<string, unknown> = { ...DEFAULT_PARAMS };
  for (const [field, value] of Object.entries(settings)) if (typeof value === 'number') settings[field] = LONGEST_NUMBER;
  Object.assign(settings, {
    salaryType: 'monthly',
    scheduleType: 'single',
    jobType: 'construction',
    hasLunch: false,
    isOvertime: false,
    isLeave: false,
    payDay: 31,
    joinDate: '2025-01-01',
    restDates: Array(MAX_REST_DATES).fill('2025-01-01'),
  });
  const id = CONTROL.repeat(MAX_EXTRA_INCOME_ID_LENGTH);
  const note = LONE_SURROGATE.repeat(MAX_EXTRA_INCOME_NOTE_LENGTH);
  settings.extraIncome = Array.from({ length: MAX_EXTRA_INCOME }, () => ({ id, amount: LONGEST_NUMBER, note, date: '2025-12-31' }));
  return settings;
}

/**
 * A PUT of a large body on a connection of its own (a kept-alive one may be closed by the
 * service while such a body is still being written out), without the client's time-out.
 */
function put(token: string, path: string, text: string): Promise<{ status: number; bytes: number; body: Record<string, unknown> }> {
  const { hostname, port } = new URL(SERVICE);
  const bytes = Buffer.byteLength(text);
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json', 'Content-Length': bytes, Authorization: `Bearer ${token}` };
    const req = request({ hostname, port, path, method: 'PUT', headers, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (chunk: Buffer) => chunks.push(chunk));
      res.on('end', () => {
        const body = JSON.parse(Buffer.concat(chunks).toString('utf8')) as Record<string, unknown>;
        resolve({ status: res.statusCode ?? 0, bytes, body });
      });
    });
    req.on('error', reject);
    req.end(text);
  });
}

beforeEach(freshDevice);

describe('the largest settings', () => {
  test('the largest valid settings record, in the body the client sends, is taken', async () => {
    const account = await createAccount();
    const settings = largestValidSettings();
    expect(validateParams(settings)).toBeNull();

    // The client's body: the settings, the known revision and the modification time.
    const body = JSON.stringify({ settings, baseRevision: LONGEST_NUMBER, modifiedAt: LONGEST_NUMBER });
    const answer = await put(account.token, '/api/settings', body);
    expect(answer.bytes).toBeGreaterThan(68_000_000);
    expect(answer.bytes).toBeLessThanOrEqual(MAX_BODY_BYTES);
    expect([answer.status, answer.body.code, answer.body.applied]).toEqual([200, 'OK', true]);
    const kept = answer.body.data as { extraIncome: unknown[]; restDates: unknown[] };
    expect(kept.extraIncome).toHaveLength(MAX_EXTRA_INCOME);
    expect(kept.extraIncome[MAX_EXTRA_INCOME - 1]).toEqual((settings.extraIncome as unknown[])[0]);
    expect(kept.restDates).toHaveLength(MAX_REST_DATES);
  }, 180_000);

  test('a body of the largest size is read; one byte more is refused with 413 and the service stays up', async () => {
    const account = await createAccount();
    const small = JSON.stringify({ settings: { monthlySalary: 1 }, modifiedAt: 1 });
    const atLimit = small.padEnd(MAX_BODY_BYTES, ' ');
    expect(Buffer.byteLength(atLimit)).toBe(MAX_BODY_BYTES);
    const taken = await put(account.token, '/api/settings', atLimit);
    expect([taken.status, taken.body.applied]).toEqual([200, true]);

    const over = JSON.stringify({ settings: { monthlySalary: 2 }, modifiedAt: 2 }).padEnd(MAX_BODY_BYTES + 1, ' ');
    const refused = await put(account.token, '/api/settings', over);
    expect([refused.status, refused.body]).toEqual([413, { code: 'TOO_LARGE', message: '请求内容过大' }]);

    const after = await raw('GET', '/api/settings', { token: account.token });
    expect([after.status, (after.body.data as { monthlySalary: number }).monthlySalary]).toEqual([200, 1]);
  }, 120_000);
});

describe('values at their limits', () => {
  test.each([
    ['a wish name of 200 characters', 'POST', '/api/wishes', { name: '愿'.repeat(200), price: 1, clientId: 'a' }, 200, 'OK'],
    ['a wish name of 201 characters', 'POST', '/api/wishes', { name: '愿'.repeat(201), price: 1, clientId: 'b' }, 400, 'INVALID_NAME'],
    ['a wish name of 200 characters between spaces', 'POST', '/api/wishes', { name: ` ${'愿'.repeat(200)}\u3000`, price: 1, clientId: 'c' }, 200, 'OK'],
    ['a day of 24 hours', 'PUT', '/api/work-log/2026-03-02', { minutes: 1440, baseRevision: 'none', modifiedAt: 1 }, 200, 'OK'],
    ['a day of 24 hours and a minute', 'PUT', '/api/work-log/2026-03-03', { minutes: 1441, baseRevision: 'none', modifiedAt: 1 }, 400, 'INVALID_MINUTES'],
    ['a day of 23.99 hours', 'PUT', '/api/work-log/2026-03-04', { minutes: 23.99 * 60, baseRevision: 'none', modifiedAt: 1 }, 200, 'OK'],
  ])('%s', async (_name, method, path, body, status, code) => {
    const account = await createAccount();
    const answer = await raw(method, path, { token: account.token, body });
    expect([answer.status, answer.body.code]).toEqual([status, code]);
  });
});
