// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { localStore } from '../../../src/store/local-store';

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('localStore', () => {
  it.each<[string, string | null, string, unknown]>([
    ['an absent key', null, 'work_log', null],
    ['an empty text', '', 'work_log', null],
    ['text that is not JSON', 'dark', 'theme_mode', null],
    ['JSON null', 'null', 'work_log', null],
    ['a JSON text', '"dark"', 'theme_mode', 'dark'],
    ['a JSON object', '{"b":1,"a":[2]}', 'work_log', { b: 1, a: [2] }],
    ['a raw owner id', 'u-123', 'data_owner_uid', 'u-123'],
    ['a JSON owner id', '"u-123"', 'data_owner_uid', 'u-123'],
    ['an empty owner', '', 'data_owner_uid', null],
  ])('get of %s', (_name, raw, key, expected) => {
    if (raw !== null) localStorage.setItem(key, raw);
    expect(localStore.get(key)).toEqual(expected);
  });

  it('refuses every write while the shell says its disk is full, reads on, and writes again once it has room', () => {
    localStorage.setItem('salary_params', '{"monthlySalary":8000}');
    window.__VELTRIM_DISK_FULL__ = true;
    try {
      const writes: [string, () => void][] = [
        ['set', () => localStore.set('salary_params', { monthlySalary: 9000 })],
        ['set of a value JSON cannot hold', () => localStore.set('salary_params', undefined)],
        ['setText', () => localStore.setText('veltrim_token', 'abc')],
        ['remove', () => localStore.remove('salary_params')],
      ];
      for (const [name, write] of writes) expect(write, name).toThrow(expect.objectContaining({ name: 'QuotaExceededError', message: '本机存储失败，修改未能保存' }));
      expect(localStorage.getItem('salary_params')).toBe('{"monthlySalary":8000}');
      expect(localStorage.getItem('veltrim_token')).toBeNull();
      expect(localStore.get('salary_params')).toEqual({ monthlySalary: 8000 });
    } finally {
      window.__VELTRIM_DISK_FULL__ = false;
    }
    localStore.set('salary_params', { monthlySalary: 9000 });
    expect(localStorage.getItem('salary_params')).toBe('{"monthlySalary":9000}');
    delete window.__VELTRIM_DISK_FULL__;
  });

  it('gives null when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(localStore.get('work_log')).toBeNull();
    expect(localStore.get('data_owner_uid')).toBeNull();
  });

  it('stores compact JSON with members in the order they were set', () => {
    localStore.set('salary_params', { z: 1, a: { y: [1, 'x'], b: null } });
    expect(localStorage.getItem('salary_params')).toBe('{"z":1,"a":{"y":[1,"x"],"b":null}}');
    localStore.set('theme_mode', 'light');
    expect(localStorage.getItem('theme_mode')).toBe('"light"');
  });

  it('lets a storage failure reach the caller and keeps the previous value', () => {
    localStore.set('work_log', { a: 1 });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => localStore.set('work_log', { a: 2 })).toThrow('full');
    vi.restoreAllMocks();
    expect(localStore.get('work_log')).toEqual({ a: 1 });
  });

  it('removes a key, and an absent key without complaint', () => {
    localStore.set('wishlist', []);
    localStore.remove('wishlist');
    localStore.remove('wishlist');
    expect(localStorage.getItem('wishlist')).toBeNull();
  });
});
