// @vitest-environment jsdom
// The wish list's store and its actions: each change is stored and published before it is queued,
// a refused write queues nothing, and a created wish takes the service's id through the operation
// the sync layer is handed.
import { afterEach, beforeEach, describe, expect, it, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { writeServiceWishId } from '../../../src/store/wish';
import { createMemoryStore } from '../memory-store';

type StoreModule = typeof import('../../../src/store') & typeof import('../../../src/store/wish-actions');

const NOW = new Date(2025, 2, 10, 10, 30).getTime();

const sync = vi.hoisted(() => ({
  queueSettings: vi.fn((_params: unknown): Promise<unknown> => Promise.resolve({ ok: true })),
  queueWorkLogDay: vi.fn((_date: string, _minutes: number, _billing: unknown): Promise<unknown> => Promise.resolve({ ok: true })),
  queueWishCreate: vi.fn((_name: string, _price: number, _clientId: string): Promise<{ ok: boolean; data?: unknown }> =>
    Promise.resolve({ ok: false }),
  ),
  queueWishUpdate: vi.fn((_id: string | number, _patch: unknown): Promise<unknown> => Promise.resolve({ ok: true })),
  queueWishDelete: vi.fn((_id: string | number): Promise<unknown> => Promise.resolve({ ok: true })),
}));

function stored(): unknown {
  const raw = localStorage.getItem('wishlist');
  return raw === null ? null : JSON.parse(raw);
}

/** The operations the last start handed the sync layer. */
let records: import('../../../src/store').SyncRecords;

/** Stores the list, loads the store module afresh and starts it with the queue functions, as a page start does. */
async function start(list?: unknown): Promise<StoreModule> {
  if (list !== undefined) localStorage.setItem('wishlist', JSON.stringify(list));
  vi.resetModules();
  const store = await import('../../../src/store');
  const { localStore } = await import('../../../src/store/local-store');
  records = store.startStore(localStore, sync).records;
  return { ...store, ...(await import('../../../src/store/wish-actions')) };
}

let alertSpy: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  for (const queue of Object.values(sync)) queue.mockClear();
  alertSpy = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const book = { id: 'b1', name: '书', price: 30, done: false };

describe('the wish store', () => {
  it('starts with the stored wishes, leaving out items that are not wishes', async () => {
    const s = await start([book, null, { id: 'x' }]);
    expect(get(s.wishlist)).toEqual([book]);
  });

  it('adds a wish under a local id, stored and published before its creation is queued', async () => {
    const s = await start([null, book]);
    const seen: unknown[] = [];
    sync.queueWishCreate.mockImplementationOnce((name, price, clientId) => {
      seen.push([name, price, clientId, stored(), get(s.wishlist)]);
      return Promise.resolve({ ok: false });
    });
    const umbrella = { id: String(NOW), name: '伞', price: 80, done: false };
    expect(s.addWish('伞', 80)).toEqual({ ok: true, value: umbrella });
    expect(seen).toEqual([['伞', 80, String(NOW), [null, book, umbrella], [book, umbrella]]]);
  });

  it('gives a created wish the service id once the sync layer has it, stored and published', async () => {
    const s = await start([book]);
    // What the queue reports of the creation is not the store's to write.
    sync.queueWishCreate.mockImplementationOnce(() => Promise.resolve({ ok: true, data: { id: 99 } }));
    s.addWish('伞', 80);
    await Promise.resolve();
    expect(get(s.wishlist)).toEqual([book, { id: String(NOW), name: '伞', price: 80, done: false }]);
    records.giveWishServiceId(String(NOW), 31);
    expect(get(s.wishlist)).toEqual([book, { id: 31, name: '伞', price: 80, done: false }]);
    expect(stored()).toEqual([book, { id: 31, name: '伞', price: 80, done: false }]);
  });

  it.each<[string, unknown, string]>([
    ['an id of an object', { value: 1 }, 'not a wish id'],
    ['an empty id', '', 'not a wish id'],
  ])('keeps the local id when the service gives %s', async (_name, id, message) => {
    const s = await start([]);
    s.addWish('伞', 80);
    expect(() => records.giveWishServiceId(String(NOW), id)).toThrow(message);
    expect(get(s.wishlist)).toEqual([{ id: String(NOW), name: '伞', price: 80, done: false }]);
    expect(stored()).toEqual([{ id: String(NOW), name: '伞', price: 80, done: false }]);
  });

  it('ticks a wish done and back, queueing each new value, ids compared as text', async () => {
    const s = await start([{ ...book, id: 7 }]);
    expect(s.tickWish('7')).toEqual({ ok: true, value: undefined });
    expect(get(s.wishlist)).toEqual([{ ...book, id: 7, done: true }]);
    s.tickWish(7);
    expect(stored()).toEqual([{ ...book, id: 7, done: false }]);
    expect(sync.queueWishUpdate.mock.calls).toEqual([
      [7, { done: true }],
      [7, { done: false }],
    ]);
  });

  it('deletes every wish of the id and queues the deletion of the first; an unknown id queues nothing', async () => {
    const s = await start([book, { ...book, name: '又一本' }, null]);
    s.deleteWish('nope');
    expect(sync.queueWishDelete).not.toHaveBeenCalled();
    s.deleteWish('b1');
    expect(stored()).toEqual([null]);
    expect(get(s.wishlist)).toEqual([]);
    expect(sync.queueWishDelete.mock.calls).toEqual([['b1']]);
  });

  it.each<[string, (s: StoreModule) => unknown]>([
    ['an add', (s) => s.addWish('伞', 80)],
    ['a tick', (s) => s.tickWish('b1')],
    ['a deletion', (s) => s.deleteWish('b1')],
  ])('a refused write of %s is told, publishes nothing and queues nothing', async (_name, act) => {
    const s = await start([book]);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(act(s)).toEqual({ ok: false, message: '本机存储失败，修改未能保存' });
    expect(alertSpy.mock.calls).toEqual([['本机存储失败，修改未能保存']]);
    expect(get(s.wishlist)).toEqual([book]);
    expect(stored()).toEqual([book]);
    for (const queue of Object.values(sync)) expect(queue).not.toHaveBeenCalled();
  });

  it('publishes the stored list again after an owner switch', async () => {
    const s = await start([book]);
    localStorage.setItem('wishlist', JSON.stringify([{ ...book, done: true }]));
    records.putBack(records.handOver(), () => undefined);
    expect(get(s.wishlist)).toEqual([{ ...book, done: true }]);
  });
});

describe('a created wish', () => {
  test.each<[string, unknown, unknown]>([
    ['takes the service id wherever its device id stands, compared as text', [{ id: 17, name: 'a' }, { id: '18' }, 'x', { id: '17', done: true }], [{ id: 31, name: 'a' }, { id: '18' }, 'x', { id: 31, done: true }]],
    ['leaves a list without it as it is, unwritten', [{ id: '18' }], null],
    ['leaves a stored value that is not a list as it is', { id: '17' }, null],
  ])('%s', (_name, stored, renamed) => {
    const store = createMemoryStore({ wishlist: stored });
    expect(writeServiceWishId(store, '17', 31)).toEqual(renamed);
    expect(store.get('wishlist')).toEqual(renamed ?? stored);
    expect(store.writes).toEqual(renamed === null ? [] : ['wishlist']);
  });
});
