import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { ACCOUNT_SCOPED_KEYS, params, wishlist, workLog } from '../../../src/store';
import {
  DATA_OWNER_KEY,
  currentOwner,
  switchDataOwner,
} from '../../../src/sync/owner';
import { purgeAccountData } from '../../../src/sync/account';
import { freshDevice } from './device';

const guestRecords = {
  salary_params: { monthlySalary: 5000 },
  work_log: { '2025-03-03': { minutes: 480, updatedAt: 1 } },
  fishing_state: { isFishing: false, startAt: 0 },
};

const PER_ACCOUNT = [
  'account_archive:',
  'sync_outbox:',
  'settings_revision:',
  'sync_status:',
  'settings_conflict_backup:',
  'wish_ids:',
  'work_conflicts:',
  'work_conflict_backup:',
];

describe('currentOwner', () => {
  it.each<[string, string | undefined, string]>([
    ['no owner key', undefined, ''],
    ['a JSON text', '"u1"', 'u1'],
    ['raw text that is not JSON', 'u-raw', 'u-raw'],
    ['an empty JSON text', '""', ''],
    ['a JSON number id', '42', '42'],
    // 0 names no account: an empty value, as null and the empty text are.
    ['the JSON number 0', '0', ''],
    ['JSON null', 'null', ''],
    ['an object', '{"id":1}', ''],
  ])('%s', (_name, raw, owner) => {
    const store = freshDevice();
    if (raw !== undefined) store.texts.set(DATA_OWNER_KEY, raw);
    expect(currentOwner()).toBe(owner);
  });
});

describe('switchDataOwner', () => {
  it('writes nothing when the target already owns the data', () => {
    const store = freshDevice({ [DATA_OWNER_KEY]: 'u1', ...guestRecords });
    switchDataOwner('u1');
    const guest = freshDevice(guestRecords);
    switchDataOwner('');
    expect(store.writes).toEqual([]);
    expect(guest.writes).toEqual([]);
  });

  it('archives the signed-out user, starts the account empty, and brings everything back on return', () => {
    const store = freshDevice(guestRecords);
    store.texts.set('theme_mode', '"dark"');
    const before = new Map(store.texts);

    switchDataOwner('u1');
    expect(store.get('account_archive:guest')).toEqual({
      salary_params: guestRecords.salary_params,
      work_log: guestRecords.work_log,
      wishlist: null,
      fishing_state: guestRecords.fishing_state,
      salary_params_recovery_backup: null,
      manual_work_history: null,
    });
    expect(Object.keys(store.get('account_archive:guest') as object)).toEqual([...ACCOUNT_SCOPED_KEYS]);
    for (const key of ACCOUNT_SCOPED_KEYS) expect(store.texts.has(key)).toBe(false);
    expect(store.texts.get(DATA_OWNER_KEY)).toBe('"u1"');
    expect(store.get('theme_mode')).toBe('dark');

    store.set('wishlist', [{ id: '1', name: '耳机' }]);
    switchDataOwner('');
    for (const key of [...ACCOUNT_SCOPED_KEYS, 'theme_mode']) expect(store.texts.get(key)).toBe(before.get(key));
    expect(store.get(DATA_OWNER_KEY)).toBe('');
    expect(store.get('account_archive:u1')).toMatchObject({ wishlist: [{ id: '1', name: '耳机' }], work_log: null });

    // The account finds its own records again the next time it takes over.
    switchDataOwner('u1');
    expect(store.get('wishlist')).toEqual([{ id: '1', name: '耳机' }]);
    expect(store.texts.has('salary_params')).toBe(false);
  });

  it('restores an archive member that is null or missing as an absent key', () => {
    const store = freshDevice({
      [DATA_OWNER_KEY]: 'u1',
      work_log: { a: 1 },
      'account_archive:u2': { salary_params: { payDay: 3 }, work_log: null },
    });
    switchDataOwner('u2');
    expect(store.get('salary_params')).toEqual({ payDay: 3 });
    expect(store.texts.has('work_log')).toBe(false);
    expect(store.texts.has('wishlist')).toBe(false);
  });

  it('leaves the other per-account keys of both owners alone', () => {
    const store = freshDevice({
      [DATA_OWNER_KEY]: 'u1',
      'sync_outbox:u1': [{ key: 'settings', revision: 1, payload: {} }],
      'settings_revision:u2': 7,
    });
    switchDataOwner('u2');
    expect(store.get('sync_outbox:u1')).toEqual([{ key: 'settings', revision: 1, payload: {} }]);
    expect(store.get('settings_revision:u2')).toBe(7);
  });

  it('keeps the owner and its records when storage refuses a restore', () => {
    const store = freshDevice({
      ...guestRecords,
      'account_archive:u1': { salary_params: { payDay: 3 }, work_log: { big: true } },
    });
    store.failKey = 'work_log';
    expect(() => switchDataOwner('u1')).toThrow();
    store.failKey = null;
    expect(currentOwner()).toBe('');
    expect(store.get('salary_params')).toEqual(guestRecords.salary_params);
    expect(store.get('fishing_state')).toEqual(guestRecords.fishing_state);
    expect(store.get('account_archive:guest')).toMatchObject({ work_log: guestRecords.work_log });
  });
});

describe('what the screens are shown after a switch', () => {
  const wish = { id: 7, name: '伞', price: 2, done: true };
  it.each<[string, string | null, unknown[]]>([
    ['the records of the account taking over', null, [{ ...DEFAULT_PARAMS, payDay: 3 }, {}, [wish]]],
    ['the records kept, when storage refuses the restore', 'wishlist', [{ ...DEFAULT_PARAMS, monthlySalary: 5000 }, guestRecords.work_log, []]],
  ])('%s', (_name, failKey, shown) => {
    const store = freshDevice({ ...guestRecords, 'account_archive:u1': { salary_params: { payDay: 3 }, wishlist: [wish] } });
    store.failKey = failKey;
    try {
      switchDataOwner('u1');
    } catch {
      // The refused restore, undone.
    }
    expect([get(params), get(workLog), get(wishlist)]).toEqual(shown);
  });
});

describe('purgeAccountData', () => {
  function seeded(owner: string) {
    const store = freshDevice({ ...guestRecords, [DATA_OWNER_KEY]: owner, 'account_archive:guest': { wishlist: [1] } });
    for (const prefix of PER_ACCOUNT) {
      store.texts.set(prefix + 'u1', '1');
      store.texts.set(prefix + 'u2', '2');
    }
    store.writes.length = 0;
    return store;
  }

  it('does nothing for an empty id', () => {
    const store = seeded('u1');
    purgeAccountData('');
    expect(store.writes).toEqual([]);
  });

  it('hands the owning account back to the signed-out user and removes its eight keys in order', () => {
    const store = seeded('u1');
    purgeAccountData('u1');
    expect(currentOwner()).toBe('');
    expect(store.get('wishlist')).toEqual([1]);
    expect(store.texts.has('salary_params')).toBe(false);
    expect(store.writes.slice(-8)).toEqual(PER_ACCOUNT.map((prefix) => prefix + 'u1'));
    for (const prefix of PER_ACCOUNT) {
      expect(store.texts.has(prefix + 'u1')).toBe(false);
      expect(store.texts.get(prefix + 'u2')).toBe('2');
    }
  });

  it('only removes the keys of an account that does not own the data', () => {
    const store = seeded('u2');
    purgeAccountData('u1');
    expect(currentOwner()).toBe('u2');
    expect(store.get('salary_params')).toEqual(guestRecords.salary_params);
    expect(store.writes).toEqual(PER_ACCOUNT.map((prefix) => prefix + 'u1'));
  });
});
