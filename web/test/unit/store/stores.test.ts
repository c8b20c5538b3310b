// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS, type SalaryParams } from '../../../src/engine';

const sync = vi.hoisted(() => ({
  queueSettings: vi.fn((_params: unknown): Promise<unknown> => Promise.resolve({ ok: true, data: null })),
  queueWorkLogDay: vi.fn((_date: string, _minutes: number, _billing: unknown): Promise<unknown> =>
    Promise.resolve({ ok: true, data: null }),
  ),
  queueWishCreate: vi.fn((_name: string, _price: number, _clientId: string) => Promise.resolve({ ok: false })),
  queueWishUpdate: vi.fn((_id: string | number, _patch: unknown): Promise<unknown> => Promise.resolve({ ok: true })),
  queueWishDelete: vi.fn((_id: string | number): Promise<unknown> => Promise.resolve({ ok: true })),
}));

type StoreModule = typeof import('../../../src/store');
type SyncRecords = import('../../../src/store').SyncRecords;
type StoreResult<T> = import('../../../src/store').StoreResult<T>;

/** What an action stored, or the failure of the case. */
function value<T>(result: StoreResult<T>): T {
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

const NOW = new Date(2025, 2, 10, 10, 30);

function params(changes: Partial<SalaryParams> = {}): SalaryParams {
  return { ...structuredClone(DEFAULT_PARAMS as SalaryParams), ...changes };
}

function stored(key: string): unknown {
  const raw = localStorage.getItem(key);
  return raw === null ? null : JSON.parse(raw);
}

function seed(values: Record<string, unknown>) {
  for (const [key, value] of Object.entries(values)) localStorage.setItem(key, JSON.stringify(value));
}

let stopFollowing: () => void = () => undefined;
/** The operations the last start handed the sync layer. */
let records: SyncRecords;

/** Loads the store module afresh and starts it on local storage, as a page start does (with the queue functions, or none). */
async function connected(queue: typeof sync | null = null): Promise<StoreModule> {
  vi.resetModules();
  const store = await import('../../../src/store');
  const { localStore } = await import('../../../src/store/local-store');
  records = store.startStore(localStore, queue).records;
  return store;
}

/** A page start: the store started with its queue functions, and other windows followed. */
async function start(): Promise<StoreModule> {
  const store = await connected(sync);
  stopFollowing = store.followStorageEvents([store.followStoredChange]);
  return store;
}

let alertSpy: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  document.documentElement.className = '';
  sync.queueSettings.mockClear();
  sync.queueWorkLogDay.mockClear();
  alertSpy = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
});
afterEach(() => {
  stopFollowing();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('start', () => {
  it('on a device with nothing stored gives light theme, defaults, not slacking and an empty log', async () => {
    const s = await start();
    expect(get(s.isDark)).toBe(false);
    expect(localStorage.getItem('theme_mode')).toBe('"light"');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(get(s.params)).toEqual(DEFAULT_PARAMS);
    expect(get(s.fishing)).toEqual({ isFishing: false, startAt: 0 });
    expect(get(s.workLog)).toEqual({});
  });

  it('follows the stored dark theme on the root element and stores each change', async () => {
    seed({ theme_mode: 'dark' });
    const s = await start();
    expect(get(s.isDark)).toBe(true);
    expect(document.documentElement.classList.contains('dark')).toBe(true);

    s.setDarkTheme(false);
    expect(get(s.isDark)).toBe(false);
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(stored('theme_mode')).toBe('light');

    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    s.setDarkTheme(false);
    expect(setItem).not.toHaveBeenCalled();
    s.setDarkTheme(true);
    expect(setItem).toHaveBeenCalledWith('theme_mode', '"dark"');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
  });

  it('reads the word dark stored as raw text as light and overwrites it', async () => {
    localStorage.setItem('theme_mode', 'dark');
    const s = await start();
    expect(get(s.isDark)).toBe(false);
    expect(localStorage.getItem('theme_mode')).toBe('"light"');
  });

  it('still starts when storage refuses the theme write', async () => {
    seed({ theme_mode: 'dark' });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const s = await start();
    expect(get(s.isDark)).toBe(true);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
  });

  it('stores the theme before the settings repair writes its recovery copy', async () => {
    const damaged = { ...params(), payDay: 99 };
    seed({ salary_params: damaged, fishing_state: { isFishing: true, startAt: 5 }, work_log: { '2025-03-09': { minutes: 1 } } });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const s = await start();
    expect(setItem.mock.calls.map((call) => call[0])).toEqual(['theme_mode', 'salary_params_recovery_backup']);
    expect(get(s.params).payDay).toBe(15);
    expect(stored('salary_params_recovery_backup')).toEqual(damaged);
    expect(get(s.fishing)).toEqual({ isFishing: true, startAt: 5 });
    expect(get(s.workLog)).toEqual({ '2025-03-09': { minutes: 1 } });
  });

  it('exports every store, action and building block from the index, and not the key-value adapter', async () => {
    const s = await start();
    for (const name of [
      'isValidDateKey', 'isValidExtraIncome', 'validateParams', 'sanitizeParams', 'STORAGE_KEYS',
      'createStorageService', 'startStore', 'createSyncPort', 'setDarkTheme', 'isDark', 'params', 'fishing', 'workLog',
      'setFishingMode', 'commitParams', 'restoreDefaults', 'readWorkLogOfDate', 'recordWorkMinutes',
      'resumeAutomaticTiming', 'followStoredChange',
    ]) {
      expect(s, name).toHaveProperty(name);
    }
    for (const name of ['localStore', 'storeLocally']) expect(s, name).not.toHaveProperty(name);
  });
});

describe('commitParams', () => {
  it('refuses an invalid record with an alert: nothing stored, published or queued', async () => {
    seed({ salary_params: params({ monthlySalary: 8000 }) });
    const s = await start();
    const before = get(s.params);
    const result = s.commitParams(params({ monthlySalary: 9000, lunchStart: '13:00', lunchEnd: '12:00' }));
    expect(result).toEqual({ ok: false, message: '午休结束时间须晚于开始时间' });
    expect(alertSpy).toHaveBeenCalledWith('午休结束时间须晚于开始时间');
    expect(get(s.params)).toBe(before);
    expect(stored('salary_params')).toEqual(params({ monthlySalary: 8000 }));
    expect(sync.queueSettings).not.toHaveBeenCalled();
  });

  it('publishes and queues the stored record, with overtime off at a fixed rate of 0', async () => {
    const s = await start();
    const result = s.commitParams(params({ overtimeType: 'hour', overtimeHourly: 0, isOvertime: true, monthlySalary: 100 }));
    expect(result).toEqual({ ok: true, value: get(s.params) });
    expect(get(s.params).isOvertime).toBe(false);
    expect(get(s.params).monthlySalary).toBe(100);
    expect(sync.queueSettings).toHaveBeenCalledTimes(1);
    expect(sync.queueSettings.mock.calls[0][0]).toEqual(get(s.params));
    expect((stored('salary_params') as SalaryParams).isOvertime).toBe(false);
    expect(alertSpy).not.toHaveBeenCalled();
  });

  it.each<[string, () => unknown, string]>([
    ['its message', () => new DOMException('存储空间已满', 'QuotaExceededError'), '存储空间已满'],
    ['"参数无效" when it has none', () => new Error(''), '参数无效'],
    ['"参数无效" for a bare value', () => 'nope', '参数无效'],
  ])('shows a storage failure as %s', async (_name, failure, message) => {
    const s = await start();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw failure();
    });
    expect(s.commitParams(params({ payDay: 1 }))).toEqual({ ok: false, message });
    expect(alertSpy).toHaveBeenCalledWith(message);
    expect(get(s.params).payDay).toBe(15);
    expect(sync.queueSettings).not.toHaveBeenCalled();
  });

  it('ignores a queue call that fails, now or later', async () => {
    const s = await start();
    sync.queueSettings.mockImplementationOnce(() => Promise.reject(new Error('offline')));
    s.commitParams(params({ payDay: 2 }));
    sync.queueSettings.mockImplementationOnce(() => {
      throw new Error('broken');
    });
    s.commitParams(params({ payDay: 3 }));
    await Promise.resolve();
    expect(get(s.params).payDay).toBe(3);
    expect((stored('salary_params') as SalaryParams).payDay).toBe(3);
  });
});

describe('restoreDefaults', () => {
  it('clears rest days and extra income, keeps the recovery copy, and queues the defaults', async () => {
    seed({
      salary_params: params({ restDates: ['2025-03-01'], extraIncome: [{ id: '1', amount: 5, note: '', date: '2025-03-01' }] }),
      salary_params_recovery_backup: { x: 1 },
    });
    const s = await start();
    const result = s.restoreDefaults();
    expect(result).toEqual({ ok: true, value: DEFAULT_PARAMS });
    if (!result.ok) return;
    expect(get(s.params)).toEqual(DEFAULT_PARAMS);
    expect('restDates' in get(s.params)).toBe(false);
    expect(localStorage.getItem('salary_params')).toBeNull();
    expect(stored('salary_params_recovery_backup')).toEqual({ x: 1 });
    expect(sync.queueSettings).toHaveBeenCalledWith(result.value);
  });
});

describe('work log actions', () => {
  it('an automatic sample on a typed day gives back the typed record, writes nothing, notifies and queues it again', async () => {
    const s = await start();
    const typed = value(s.recordWorkMinutes(NOW, 200));
    expect(sync.queueWorkLogDay).toHaveBeenLastCalledWith('2025-03-10', 200, typed.billing);

    const seen: unknown[] = [];
    const stop = s.workLog.subscribe((log) => seen.push(log));
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const result = s.recordWorkMinutes(NOW, 90, true);
    stop();

    expect(result).toEqual({ ok: true, value: typed });
    expect(setItem).not.toHaveBeenCalled();
    expect(seen).toHaveLength(2);
    expect(sync.queueWorkLogDay).toHaveBeenCalledTimes(2);
    expect(sync.queueWorkLogDay).toHaveBeenLastCalledWith('2025-03-10', 200, typed.billing);
  });

  it('publishes the stored log after a typed write and keys the queued day by its local date', async () => {
    const s = await start();
    const late = new Date(2025, 2, 9, 23, 30);
    const entry = value(s.recordWorkMinutes(late, 61));
    expect(get(s.workLog)).toEqual({ '2025-03-09': entry });
    expect(sync.queueWorkLogDay).toHaveBeenCalledWith('2025-03-09', 61, entry.billing);
    expect(s.readWorkLogOfDate(late)).toEqual(entry);
  });

  it('reads a day from storage rather than from the store', async () => {
    const s = await start();
    seed({ work_log: { '2025-03-10': { minutes: 7, updatedAt: 1 } } });
    expect(get(s.workLog)).toEqual({});
    expect(s.readWorkLogOfDate(NOW)).toEqual({ minutes: 7, updatedAt: 1 });
    expect(s.readWorkLogOfDate(new Date(2025, 2, 11))).toBeNull();
  });

  it('returns today to automatic timing, keeping the typed record and queueing the new entry', async () => {
    const s = await start();
    const typed = value(s.recordWorkMinutes(NOW, 300));
    const resumed = s.resumeAutomaticTiming();
    const entry = get(s.workLog)['2025-03-10'];
    expect(resumed).toEqual({ ok: true, value: entry });
    expect(entry.minutes).toBe(90);
    expect(entry.billing?.manual).toBe(false);
    expect(stored('manual_work_history')).toEqual({ '2025-03-10': typed });
    expect(sync.queueWorkLogDay).toHaveBeenLastCalledWith('2025-03-10', 90, entry.billing);
  });

  it.each<[string, boolean, string[][]]>([
    ['a typed day is told', false, [['本机存储失败，修改未能保存']]],
    // No change of the user's: the clock samples again at the next whole minute.
    ['an automatic sample is not', true, []],
  ])('a write storage refuses is reported with nothing published or queued; %s', async (_name, automatic, alerts) => {
    const s = await start();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(s.recordWorkMinutes(NOW, 5, automatic)).toEqual({ ok: false, message: '本机存储失败，修改未能保存' });
    expect(alertSpy.mock.calls).toEqual(alerts);
    expect(get(s.workLog)).toEqual({});
    expect(sync.queueWorkLogDay).not.toHaveBeenCalled();
  });
});

describe('handing changes to the sync layer', () => {
  it.each<[string, (s: StoreModule) => unknown, 'queueSettings' | 'queueWorkLogDay', string]>([
    ['commitParams', (s) => s.commitParams(params({ payDay: 3 })), 'queueSettings', 'salary_params'],
    ['restoreDefaults', (s) => s.restoreDefaults(), 'queueSettings', 'salary_params'],
    ['recordWorkMinutes', (s) => s.recordWorkMinutes(NOW, 42), 'queueWorkLogDay', 'work_log'],
    ['resumeAutomaticTiming', (s) => s.resumeAutomaticTiming(), 'queueWorkLogDay', 'work_log'],
  ])('%s stores and publishes the change before it is queued', async (_name, act, queue, key) => {
    seed({ salary_params: params({ payDay: 9 }) });
    const s = await start();
    const seen: { stored: string | null; params: SalaryParams; log: unknown }[] = [];
    sync[queue].mockImplementationOnce(() => {
      seen.push({ stored: localStorage.getItem(key), params: get(s.params), log: get(s.workLog) });
      return Promise.resolve({ ok: true, data: null });
    });
    act(s);
    expect(sync[queue]).toHaveBeenCalledTimes(1);
    expect(seen).toHaveLength(1);
    expect(seen[0].stored).toBe(localStorage.getItem(key));
    expect(seen[0].params).toBe(get(s.params));
    expect(seen[0].log).toBe(get(s.workLog));
    if (queue === 'queueSettings') expect(seen[0].params.payDay).not.toBe(9);
    else expect(seen[0].log).toHaveProperty('2025-03-10');
  });

  it('stores and publishes but queues nothing before the sync layer is connected', async () => {
    const s = await connected();
    s.commitParams(params({ payDay: 4 }));
    s.recordWorkMinutes(NOW, 10);
    expect(get(s.params).payDay).toBe(4);
    expect((stored('salary_params') as SalaryParams).payDay).toBe(4);
    expect(get(s.workLog)).toHaveProperty('2025-03-10');
    expect(sync.queueSettings).not.toHaveBeenCalled();
    expect(sync.queueWorkLogDay).not.toHaveBeenCalled();
  });
});

describe('slacking and reloads', () => {
  it('restarts the slacking time when switched on again and never queues it', async () => {
    const s = await start();
    s.setFishingMode(true);
    vi.setSystemTime(NOW.getTime() + 1_000);
    s.setFishingMode(true);
    expect(get(s.fishing)).toEqual({ isFishing: true, startAt: NOW.getTime() + 1_000 });
    expect(stored('fishing_state')).toEqual({ isFishing: true, startAt: NOW.getTime() + 1_000 });
    s.setFishingMode(false);
    expect(get(s.fishing)).toEqual({ isFishing: false, startAt: 0 });
    expect(sync.queueSettings).not.toHaveBeenCalled();
    expect(sync.queueWorkLogDay).not.toHaveBeenCalled();
  });

  it('after an owner switch publishes settings and work log from storage, repairing again, while the slacking state stays', async () => {
    const s = await start();
    seed({
      salary_params: { ...params({ monthlySalary: 7000 }), gender: 'x' },
      work_log: { '2025-03-08': { minutes: 3, updatedAt: 2 } },
      fishing_state: { isFishing: true, startAt: 9 },
    });
    records.putBack(records.handOver(), () => undefined);
    expect(get(s.params)).toEqual(params({ monthlySalary: 7000 }));
    expect(get(s.workLog)).toEqual({ '2025-03-08': { minutes: 3, updatedAt: 2 } });
    expect(get(s.fishing)).toEqual({ isFishing: false, startAt: 0 });
  });
});

describe('writes storage refuses', () => {
  const REFUSED = '本机存储失败，修改未能保存';

  it('starts with the repaired settings when the recovery copy is refused, and says so once', async () => {
    seed({ salary_params: { monthlySalary: 9000, payDay: 'abc' } });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const s = await start();
    expect(get(s.params)).toEqual(params({ monthlySalary: 9000 }));
    // Read again by the publishing path and by an owner switch.
    s.followStoredChange('salary_params');
    expect(() => records.putBack(records.handOver(), () => undefined)).toThrow();
    expect(alertSpy.mock.calls).toEqual([[REFUSED]]);
    expect(stored('salary_params_recovery_backup')).toBeNull();
  });

  it.each<[string, (s: StoreModule) => StoreResult<unknown>]>([
    ['switching slacking mode', (s) => s.setFishingMode(true)],
    ['returning today to automatic timing', (s) => s.resumeAutomaticTiming()],
    ['restoring the defaults', (s) => s.restoreDefaults()],
  ])('a refused change of the user (%s) is told and reported as not stored', async (_name, act) => {
    seed({ salary_params: params({ payDay: 9 }) });
    const s = await start();
    const shown = () => [get(s.params), get(s.fishing), get(s.workLog)];
    const before = shown();
    const refuse = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(refuse);
    const removeItem = vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(refuse);
    expect(act(s)).toEqual({ ok: false, message: REFUSED });
    expect(alertSpy.mock.calls).toEqual([[REFUSED]]);
    shown().forEach((store, i) => expect(store).toBe(before[i]));
    expect(sync.queueSettings).not.toHaveBeenCalled();
    expect(sync.queueWorkLogDay).not.toHaveBeenCalled();
    setItem.mockRestore();
    removeItem.mockRestore();
    expect(act(s).ok).toBe(true);
    expect(alertSpy).toHaveBeenCalledTimes(1);
  });
});

describe('another window', () => {
  function otherWindowWrites(key: string, value: unknown, area: Storage = localStorage) {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
    window.dispatchEvent(new StorageEvent('storage', { key, storageArea: area }));
  }

  it.each<[string, unknown, (s: StoreModule) => unknown, unknown]>([
    ['salary_params', params({ monthlySalary: 11111 }), (s) => get(s.params).monthlySalary, 11111],
    ['work_log', { '2025-03-09': { minutes: 7 } }, (s) => get(s.workLog), { '2025-03-09': { minutes: 7 } }],
    ['fishing_state', { isFishing: true, startAt: 3 }, (s) => get(s.fishing), { isFishing: true, startAt: 3 }],
    ['theme_mode', 'dark', (s) => [get(s.isDark), document.documentElement.classList.contains('dark')], [true, true]],
    ['wishlist', [{ id: '1', name: '耳机', price: 1, done: false }], (s) => get(s.wishlist), [{ id: '1', name: '耳机', price: 1, done: false }]],
  ])('publishes what it stored under %s', async (key, value, read, expected) => {
    const s = await start();
    otherWindowWrites(key, value);
    expect(read(s)).toEqual(expected);
  });

  it('a new data owner or a cleared storage reloads every store', async () => {
    seed({ salary_params: params({ monthlySalary: 8000 }), fishing_state: { isFishing: true, startAt: 3 } });
    const s = await start();
    localStorage.removeItem('salary_params');
    localStorage.removeItem('fishing_state');
    localStorage.setItem('wishlist', JSON.stringify([{ id: 7, name: '伞', price: 2, done: true }]));
    otherWindowWrites('data_owner_uid', '42');
    expect(get(s.params)).toEqual(params());
    expect(get(s.fishing)).toEqual({ isFishing: false, startAt: 0 });
    expect(get(s.wishlist)).toEqual([{ id: 7, name: '伞', price: 2, done: true }]);
    seed({ work_log: { '2025-03-09': { minutes: 1 } } });
    window.dispatchEvent(new StorageEvent('storage', { key: null, storageArea: localStorage }));
    expect(get(s.workLog)).toEqual({ '2025-03-09': { minutes: 1 } });
  });

  it('tells every follower each key of local storage, in order, and none of session storage', async () => {
    const s = await start();
    const told: string[] = [];
    const stop = s.followStorageEvents([(key) => told.push(`first ${key}`), (key) => told.push(`second ${key}`)]);
    otherWindowWrites('veltrim_token', 'x');
    otherWindowWrites('salary_params', params(), sessionStorage);
    window.dispatchEvent(new StorageEvent('storage', { key: null, storageArea: localStorage }));
    stop();
    otherWindowWrites('work_log', {});
    expect(told).toEqual(['first veltrim_token', 'second veltrim_token', 'first null', 'second null']);
  });

  it('ignores session storage and keys it does not follow', async () => {
    const s = await start();
    otherWindowWrites('salary_params', params({ monthlySalary: 5 }), sessionStorage);
    otherWindowWrites('sync_status:42', 'x');
    otherWindowWrites('wishlist', [{ id: 7, name: '伞', price: 2, done: true }], sessionStorage);
    expect(get(s.params)).toEqual(params());
    expect(get(s.wishlist)).toEqual([]);
  });
});
