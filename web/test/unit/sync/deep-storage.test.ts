// @vitest-environment jsdom
// Values nested 10,000 and 100,000 levels deep under every stored key, read through the paths a
// page start, the wish list, the outbox, the export, the pull and a change of owner take: nothing
// throws, the value is treated as any damaged value of its key, and every other key is left alone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { jsonText } from '../../../src/store/json-text';
import { DEEP_CASES, deepText, deepValue } from '../../deep-values';

type StoreModule = typeof import('../../../src/store');
type SyncModule = typeof import('../../../src/sync');

const OWNER = '10001';
const DAY = '2026-03-02';
const TOKEN_KEY = 'veltrim_token';
const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
const day = { minutes: 480, updatedAt: 1, billing, modifiedAt: 1 };
const wish = { id: '1741480000000', name: '耳机', price: 20, done: false };
const income = { id: '1735000000000', amount: 200, note: '奖金', date: DAY };
const settings = { ...DEFAULT_PARAMS, monthlySalary: 9000, extraIncome: [income] };
const ARCHIVED_GUEST = {
  salary_params: { ...DEFAULT_PARAMS, monthlySalary: 5000 },
  work_log: {},
  wishlist: [],
  fishing_state: null,
  salary_params_recovery_backup: null,
  manual_work_history: null,
};
const ACCOUNT_KEYS = ['salary_params', 'work_log', 'wishlist', 'fishing_state', 'salary_params_recovery_backup', 'manual_work_history'];

/** A signed-in device with a sound value under every key the program reads. */
const SOUND: Record<string, unknown> = {
  salary_params: settings,
  salary_params_recovery_backup: { monthlySalary: 'x' },
  work_log: { [DAY]: day },
  manual_work_history: { [DAY]: day },
  fishing_state: { isFishing: false, startAt: 0 },
  theme_mode: 'dark',
  wishlist: [wish],
  data_owner_uid: OWNER,
  [`sync_outbox:${OWNER}`]: [{ key: `wish-delete:${wish.id}`, revision: 5, payload: { id: wish.id } }],
  'account_archive:guest': ARCHIVED_GUEST,
  [`settings_revision:${OWNER}`]: 'r1',
  [`sync_status:${OWNER}`]: 'x',
  [`settings_conflict_backup:${OWNER}`]: { monthlySalary: 1 },
  [`wish_ids:${OWNER}`]: { c1: 5 },
  [`work_conflicts:${OWNER}`]: [DAY],
  [`work_conflict_backup:${OWNER}`]: { [DAY]: day },
};

/** Where the export puts the value of a key (of the owner's per-account keys, when signed in). */
const EXPORTED_AS: Record<string, string> = {
  salary_params: 'settings',
  salary_params_recovery_backup: 'recovery',
  work_log: 'workLog',
  manual_work_history: 'manualWorkHistory',
  wishlist: 'wishlist',
  [`settings_conflict_backup:${OWNER}`]: 'settingsConflictBackup',
  [`work_conflict_backup:${OWNER}`]: 'workConflictBackup',
};

function seed(deepKey: string, text: string): void {
  for (const [key, value] of Object.entries(SOUND)) {
    // Damaged settings get their recovery copy only where none is kept yet.
    if (deepKey === 'salary_params' && key === 'salary_params_recovery_backup') continue;
    localStorage.setItem(key, key === deepKey ? text : (jsonText(value) as string));
  }
  localStorage.setItem(TOKEN_KEY, deepKey === TOKEN_KEY ? text : 'tok');
}

function texts(): Record<string, string> {
  const out: Record<string, string> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i) as string;
    out[key] = localStorage.getItem(key) as string;
  }
  return out;
}

/** The page's start: the stores read storage, the sync layer starts on the port the store gives. */
async function start(): Promise<{ store: StoreModule; sync: SyncModule }> {
  vi.resetModules();
  const store = await import('../../../src/store');
  const sync = await import('../../../src/sync');
  const { localStore } = await import('../../../src/store/local-store');
  sync.startSync(store.startStore(localStore));
  return { store, sync };
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(window, 'alert').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe.each(DEEP_CASES)('%s', (_name, shape, levels) => {
  const text = deepText(shape, levels);

  it.each([...Object.keys(SOUND), TOKEN_KEY])('under %s: read as any damaged value of its key, every other key kept', async (key) => {
    seed(key, text);
    const before = texts();
    const { store, sync } = await start();

    // What the screens are given.
    const shown = {
      params: get(store.params),
      fishing: get(store.fishing),
      workLog: get(store.workLog),
      wishes: get(store.wishlist),
      dark: get(store.isDark),
      owner: sync.currentOwner(),
    };
    const expected = {
      params: key === 'salary_params' ? DEFAULT_PARAMS : settings,
      fishing: { isFishing: false, startAt: 0 },
      workLog: key === 'work_log' ? {} : { [DAY]: day },
      wishes: key === 'wishlist' ? [] : [wish],
      dark: key !== 'theme_mode',
      owner: key === 'data_owner_uid' ? '' : OWNER,
    };
    expect(shown).toEqual(expected);
    expect(sync.getToken()).toBe(key === TOKEN_KEY ? text : 'tok');

    // The outbox as a run reads it, the pull's fingerprint, the export.
    const pending = sync.accountOutbox(OWNER).entries().map((entry) => entry.key);
    expect(pending).toEqual(key === `sync_outbox:${OWNER}` ? [] : [`wish-delete:${wish.id}`]);
    expect(sync.createChangeGuard().unchanged()).toBe(true);
    const local = sync.collectLocalExport();
    const file = JSON.parse(sync.exportText({ schemaVersion: 1, cloud: null, cloudError: null, local })) as { local: Record<string, unknown> };
    const after = texts();

    // The damaged-record rule of the key, and nothing else written.
    const written: Record<string, string> = {};
    if (key === 'salary_params') written.salary_params_recovery_backup = text;
    if (key === 'theme_mode') written.theme_mode = '"light"';
    if (key === `sync_outbox:${OWNER}` && shape === 'lists') written[key] = '[]';
    expect(after).toEqual({ ...before, ...written });

    // The export holds each record exactly as stored, the deep one too.
    const signedIn = key !== 'data_owner_uid';
    for (const [stored, field] of Object.entries(EXPORTED_AS)) {
      if (!signedIn && stored.endsWith(OWNER)) expect(file.local[field]).toBeNull();
      else expect(jsonText(file.local[field])).toBe(after[stored]);
    }
    expect(file.local.pendingOperations).toHaveLength(signedIn ? pending.length : 0);

    // Sign-out and sign-in again move the account's records, deep ones included, through the archives.
    if (!signedIn) return;
    sync.switchDataOwner('');
    const guestKeys = ACCOUNT_KEYS.map((name) => localStorage.getItem(name));
    if (key === 'account_archive:guest') expect(guestKeys).toEqual(ACCOUNT_KEYS.map(() => null));
    else expect(guestKeys).toEqual(ACCOUNT_KEYS.map((name) => jsonText((ARCHIVED_GUEST as Record<string, unknown>)[name]) ?? null).map((t) => (t === 'null' ? null : t)));
    sync.switchDataOwner(OWNER);
    for (const name of ACCOUNT_KEYS) expect(localStorage.getItem(name)).toBe(after[name] ?? null);
  });

  it('inside a record: only that day, wish, extra-income record or field is damaged', async () => {
    const deep = deepValue(shape, levels);
    const damagedDay = { ...day, note: deep };
    const damagedWish = { ...wish, id: '2', tags: deep };
    localStorage.setItem('salary_params', jsonText({ ...settings, payDay: deep, extraIncome: [income, { ...income, id: '2', note: deep }] }) as string);
    localStorage.setItem('work_log', jsonText({ [DAY]: day, '2026-03-03': damagedDay }) as string);
    localStorage.setItem('wishlist', jsonText([damagedWish, wish]) as string);
    localStorage.setItem('fishing_state', jsonText({ isFishing: true, startAt: 5, x: deep }) as string);
    const storedSettings = localStorage.getItem('salary_params');
    const { store } = await start();

    expect(get(store.params)).toEqual({ ...settings, extraIncome: [income] });
    expect(localStorage.getItem('salary_params_recovery_backup')).toBe(storedSettings);
    expect(get(store.workLog)).toEqual({ [DAY]: day });
    expect(get(store.wishlist)).toEqual([wish]);
    expect(get(store.fishing)).toEqual({ isFishing: false, startAt: 0 });

    // Changes write the sound records and keep the damaged ones as they were.
    store.recordWorkMinutes(new Date(2026, 2, 4, 12), 60);
    const log = JSON.parse(localStorage.getItem('work_log') as string) as Record<string, unknown>;
    expect(Object.keys(log)).toEqual([DAY, '2026-03-03', '2026-03-04']);
    expect(jsonText(log['2026-03-03'])).toBe(jsonText(damagedDay));
    const { tickWish } = await import('../../../src/store/wish-actions');
    tickWish(wish.id);
    expect(localStorage.getItem('wishlist')).toBe(jsonText([damagedWish, { ...wish, done: true }]));
    expect(get(store.wishlist)).toEqual([{ ...wish, done: true }]);
    store.commitParams({ ...get(store.params), monthlySalary: 7000 });
    expect(JSON.parse(localStorage.getItem('salary_params') as string)).toEqual({ ...settings, monthlySalary: 7000, extraIncome: [income] });
  });

  it('in what the service answers: refused as any damaged answer, nothing thrown', async () => {
    for (const [k, v] of Object.entries({ salary_params: settings, work_log: { [DAY]: day }, wishlist: [wish], data_owner_uid: OWNER })) {
      localStorage.setItem(k, jsonText(v) as string);
    }
    localStorage.setItem(TOKEN_KEY, 'tok');
    const { sync } = await start();
    const envelope = (data: string) => `{"code":"OK","message":"","revision":"r9","data":${data}}`;
    const bodies: Record<string, string> = {
      '/api/settings': envelope(`${jsonText({ ...DEFAULT_PARAMS, monthlySalary: 1 })!.slice(0, -1)},"x":${text}}`),
      '/api/work-log': envelope(`{"${DAY}":{"minutes":60,"updatedAt":9,"x":${text}}}`),
      '/api/wishes': envelope(`[{"id":5,"name":"伞","price":1,"done":false,"x":${text}}]`),
    };
    vi.stubGlobal('fetch', (url: string) => Promise.resolve(new Response(bodies[new URL(url).pathname], { status: 200 })));
    const before = texts();
    expect(await sync.pullAfterSessionCheck(OWNER)).toEqual({ ok: false });
    expect(texts()).toEqual(before);
  });
});
