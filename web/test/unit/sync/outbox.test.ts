import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { createOutbox, type OutboxEntry } from '../../../src/sync/outbox';
import { UNREADABLE_OUTBOX_ITEMS as unreadable } from '../../damaged-outbox';
import { createSyncPort } from '../../../src/store';
import { startSync } from '../../../src/sync/context';
import { createMemoryStore, type MemoryStore } from '../memory-store';
import { freshDevice } from './device';

const T = 1_750_000_000_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T);
});
afterEach(() => {
  vi.useRealTimers();
});

function keysOf(entries: OutboxEntry[]): string[] {
  return entries.map((entry) => entry.key);
}

describe('outbox storage', () => {
  it('lives under the owner key, guest for the signed-out user, and shares the stored list', () => {
    const store = freshDevice();
    createOutbox('u1').put('settings', { a: 1 });
    createOutbox('').put('work:2025-03-03', {});
    expect(createOutbox('u1').entries()).toEqual([{ key: 'settings', revision: T, payload: { a: 1 } }]);
    expect(store.get('sync_outbox:guest')).toHaveLength(1);
  });

  it.each([['absent', undefined], ['an object', '{"key":"settings"}'], ['not JSON', '[{']])(
    'reads an empty list when the key is %s',
    (_name, raw) => {
      const store = freshDevice();
      if (raw !== undefined) store.texts.set('sync_outbox:u1', raw);
      expect(createOutbox('u1').entries()).toEqual([]);
    },
  );
});

describe('put', () => {
  it('takes the clock, and one more than the replaced revision when the clock has not moved past it', () => {
    const outbox = (freshDevice(), createOutbox('u1'));
    expect(outbox.put('settings', 1).revision).toBe(T);
    expect(outbox.put('settings', 2).revision).toBe(T + 1);
    vi.setSystemTime(T - 60_000);
    expect(outbox.put('settings', 3).revision).toBe(T + 2);
    expect(outbox.put('work:2025-03-03', 4).revision).toBe(T - 60_000);
    vi.setSystemTime(T + 500);
    expect(outbox.put('settings', 5).revision).toBe(T + 500);
    expect(outbox.entries()).toEqual([
      { key: 'work:2025-03-03', revision: T - 60_000, payload: 4 },
      { key: 'settings', revision: T + 500, payload: 5 },
    ]);
  });

  it('moves a changed key to the end: A, B, A leaves B, A', () => {
    const outbox = (freshDevice(), createOutbox('u1'));
    outbox.put('A', 1);
    outbox.put('B', 2);
    outbox.put('A', 3);
    expect(outbox.entries().map((entry) => [entry.key, entry.payload])).toEqual([
      ['B', 2],
      ['A', 3],
    ]);
  });

  it('counts a replaced entry without a usable revision as 0', () => {
    const store = freshDevice({ 'sync_outbox:u1': [{ key: 'A', payload: 1 }, null, { key: 'B', revision: 'x' }] });
    vi.setSystemTime(0);
    const outbox = createOutbox('u1');
    expect(outbox.put('A', 2).revision).toBe(1);
    expect(outbox.put('B', 2).revision).toBe(1);
    expect(outbox.entries()).toEqual([{ key: 'A', revision: 1, payload: 2 }, { key: 'B', revision: 1, payload: 2 }]);
  });

  it('leaves the list as it was when the write fails', () => {
    const store = freshDevice();
    const outbox = createOutbox('u1');
    outbox.put('A', 1);
    store.failKey = 'sync_outbox:u1';
    expect(() => outbox.put('A', 2)).toThrow();
    expect(outbox.entries()).toEqual([{ key: 'A', revision: T, payload: 1 }]);
  });
});

describe('putAfter', () => {
  it('makes the payload of the queued entry of its key as read, out of the one read the write is made of', () => {
    const checked: string[] = [];
    const read = (entry: OutboxEntry) => {
      checked.push(entry.key);
      return { ...entry, seen: true };
    };
    const store = freshDevice({
      'sync_outbox:u1': [{ key: 'A', revision: 3, payload: 1 }, null, { key: 'B', revision: 4, payload: 2 }],
    });
    const outbox = createOutbox('u1', read);
    const given: unknown[] = [];
    outbox.putAfter('A', (queued) => {
      given.push(queued);
      return 10;
    });
    outbox.putAfter('C', (queued) => {
      given.push(queued);
      return 11;
    });
    expect(given).toEqual([{ key: 'A', revision: 3, payload: 1, seen: true }, undefined]);
    // One check of each stored entry, the item that can never be sent dropped by the first call,
    // and one of each entry put; the second call reads the list the first wrote without a check.
    expect(checked).toEqual(['A', 'B', 'A', 'C']);
    expect(store.get('sync_outbox:u1')).toEqual([
      { key: 'B', revision: 4, payload: 2 },
      { key: 'A', revision: T, payload: 10 },
      { key: 'C', revision: T, payload: 11 },
    ]);
  });
});

describe('holds', () => {
  const sound: OutboxEntry[] = [
    { key: 'settings', revision: 5, payload: { monthlySalary: 9000 } },
    { key: 'work:2025-03-10', revision: 6, payload: { minutes: 480 } },
  ];
  const newer: OutboxEntry = { key: 'wish-delete:1', revision: 7, payload: { id: 1 } };

  function counted() {
    const checked: string[] = [];
    const read = (entry: OutboxEntry) => {
      checked.push(entry.key);
      return entry;
    };
    return { checked, read };
  }

  it.each<[string, string | null, string, boolean, string[], OutboxEntry[]]>([
    ['a held key, the stored text unchanged', null, 'settings', true, [], sound],
    ['a key not held, the stored text unchanged', null, 'wish-delete:1', false, [], sound],
    ['another window took the entry out', JSON.stringify([sound[1]]), 'settings', false, ['work:2025-03-10'], [sound[1]]],
    ['another window queued the key', JSON.stringify([...sound, newer]), 'wish-delete:1', true, [...keysOf(sound), newer.key], [...sound, newer]],
    ['the entry was damaged in storage', JSON.stringify([null, sound[1]]), 'settings', false, ['work:2025-03-10'], [sound[1]]],
    ['the list was damaged in storage', '[{', 'settings', false, [], []],
  ])('%s: answers from the last read only while the stored text is the one it read', (_name, written, key, held, checks, left) => {
    const store = freshDevice({ 'sync_outbox:u1': sound });
    const { checked, read } = counted();
    expect(keysOf(createOutbox('u1', read).entries())).toEqual(keysOf(sound));
    checked.length = 0;
    if (written !== null) store.texts.set('sync_outbox:u1', written);
    // Another outbox over the same store and check, as a later call makes.
    expect(createOutbox('u1', read).holds(key)).toBe(held);
    expect(checked).toEqual(checks);
    expect(createOutbox('u1').entries()).toEqual(left);
  });

  it('reads in full for another check or a store that cannot tell its text', () => {
    const store = freshDevice({ 'sync_outbox:u1': sound });
    const { checked, read } = counted();
    createOutbox('u1', read).entries();
    checked.length = 0;
    // A check that refuses days drops the day the last read kept.
    const noDays = (entry: OutboxEntry) => (entry.key.startsWith('work:') ? null : read(entry));
    expect(createOutbox('u1', noDays).holds('work:2025-03-10')).toBe(false);
    expect(store.get('sync_outbox:u1')).toEqual([sound[0]]);
    expect(checked).toEqual(['settings']);

    const textless = { ...createMemoryStore({ 'sync_outbox:u1': sound }), text: undefined } as unknown as MemoryStore;
    startSync(createSyncPort(textless));
    createOutbox('u1', read).entries();
    checked.length = 0;
    expect(createOutbox('u1', read).holds('settings')).toBe(true);
    expect(checked).toEqual(keysOf(sound));
  });

  it('reads in full again after a read whose cleaning write storage refused', () => {
    const store = freshDevice({ 'sync_outbox:u1': [null, ...sound] });
    const { checked, read } = counted();
    store.failKey = 'sync_outbox:u1';
    expect(keysOf(createOutbox('u1', read).entries())).toEqual(keysOf(sound));
    store.failKey = null;
    checked.length = 0;
    expect(createOutbox('u1', read).holds('settings')).toBe(true);
    expect(checked).toEqual(keysOf(sound));
    expect(store.get('sync_outbox:u1')).toEqual(sound);
  });
});

describe('settle, rebasing', () => {
  it('rebases only the other queued changes of the key whose payload is an object', () => {
    const store = freshDevice({
      'sync_outbox:u1': [
        { key: 'work:2025-03-03', revision: 10, payload: { minutes: 1, baseRevision: 'none' } },
        { key: 'work:2025-03-03', revision: 11, payload: { minutes: 2, baseRevision: 'none' } },
        { key: 'work:2025-03-03', revision: 12, payload: [1] },
        { key: 'work:2025-03-04', revision: 13, payload: { minutes: 3, baseRevision: 'none' } },
      ],
    });
    const outbox = createOutbox('u1');
    outbox.settle({ key: 'work:2025-03-03', revision: 10, payload: {} }, () => 'r7');
    expect(outbox.entries()).toEqual([
      { key: 'work:2025-03-03', revision: 11, payload: { minutes: 2, baseRevision: 'r7' } },
      { key: 'work:2025-03-03', revision: 12, payload: [1] },
      { key: 'work:2025-03-04', revision: 13, payload: { minutes: 3, baseRevision: 'none' } },
    ]);
  });

  it('rebases queued settings and writes even when nothing changed', () => {
    const store = freshDevice();
    const outbox = createOutbox('u1');
    outbox.put('settings', { settings: {} });
    const sent = { key: 'settings', revision: 1, payload: { settings: {} } };
    outbox.settle(sent, () => 9);
    expect(outbox.entries()[0].payload).toEqual({ settings: {}, baseRevision: 9 });
    store.writes.length = 0;
    outbox.settle(sent, () => undefined);
    expect(store.writes).toEqual(['sync_outbox:u1']);
    expect(outbox.entries()[0].payload).toEqual({ settings: {}, baseRevision: 9 });
  });
});

describe('flush', () => {
  function filled() {
    const store = freshDevice();
    const outbox = createOutbox('u1');
    for (const key of ['A', 'B', 'C']) {
      outbox.put(key, key.toLowerCase());
      vi.advanceTimersByTime(1);
    }
    return { store, outbox };
  }

  it('sends every entry in order and empties the outbox', async () => {
    const { outbox } = filled();
    const sent: string[] = [];
    await outbox.flush((entry) => {
      sent.push(entry.key);
      return Promise.resolve(true);
    });
    expect(sent).toEqual(['A', 'B', 'C']);
    expect(outbox.entries()).toEqual([]);
  });

  it.each<[string, (entry: OutboxEntry) => unknown]>([
    ['false', () => false],
    ['no value', () => undefined],
    ['a rejection', () => Promise.reject(new Error('offline'))],
    ['a throw', () => {
      throw new Error('storage refused');
    }],
  ])('stops at the first failure, given as %s, and removes nothing from it on', async (_name, fail) => {
    const { outbox } = filled();
    const before = outbox.entries();
    const sent: string[] = [];
    await outbox.flush((entry) => {
      sent.push(entry.key);
      return entry.key === 'B' ? fail(entry) : true;
    });
    expect(sent).toEqual(['A', 'B']);
    expect(outbox.entries()).toEqual(before.slice(1));
  });

  it('makes no further send when the first one fails', async () => {
    const { outbox } = filled();
    const send = vi.fn(async () => false);
    await outbox.flush(send);
    expect(send).toHaveBeenCalledTimes(1);
    expect(keysOf(outbox.entries())).toEqual(['A', 'B', 'C']);
  });

  it('keeps a newer version put while its key was being sent, and sends the snapshot version of a later entry', async () => {
    const { outbox } = filled();
    const sent: OutboxEntry[] = [];
    await outbox.flush(async (entry) => {
      sent.push(entry);
      if (entry.key === 'A') {
        outbox.put('A', 'a2');
        outbox.put('C', 'c2');
        outbox.put('D', 'd');
      }
      return true;
    });
    expect(sent.map((entry) => [entry.key, entry.payload])).toEqual([
      ['A', 'a'],
      ['B', 'b'],
      ['C', 'c'],
    ]);
    expect(outbox.entries().map((entry) => [entry.key, entry.payload])).toEqual([
      ['A', 'a2'],
      ['C', 'c2'],
      ['D', 'd'],
    ]);
  });

  it('lets a rebase made by the send stay on the newer version', async () => {
    const { outbox } = filled();
    await outbox.flush(async (entry) => {
      if (entry.key === 'A') {
        outbox.put('A', { minutes: 5 });
        outbox.settle(entry, () => 'r2');
      }
      return true;
    });
    expect(outbox.entries()).toEqual([{ key: 'A', revision: T + 3, payload: { minutes: 5, baseRevision: 'r2' } }]);
  });

  it('lets a failing write of the store reach the caller', async () => {
    const { store, outbox } = filled();
    store.failKey = 'sync_outbox:u1';
    await expect(outbox.flush(async () => true)).rejects.toThrow();
    store.failKey = null;
    expect(keysOf(outbox.entries())).toEqual(['A', 'B', 'C']);
  });

  it('keeps one entry per key in order of last change and loses no change that was not accepted', async () => {
    type Step =
      | { kind: 'put'; key: string }
      | { kind: 'clock'; shift: number }
      | { kind: 'flush'; sends: { outcome: 'ok' | 'fail' | 'throw'; putDuring: string | null }[] };
    const key = fc.constantFrom('settings', 'work:2025-03-03', 'work:2025-03-04', 'wish-create:1');
    const step: fc.Arbitrary<Step> = fc.oneof(
      fc.record({ kind: fc.constant('put' as const), key }),
      fc.record({ kind: fc.constant('clock' as const), shift: fc.integer({ min: -3, max: 3 }) }),
      fc.record({
        kind: fc.constant('flush' as const),
        sends: fc.array(
          fc.record({
            outcome: fc.constantFrom('ok' as const, 'ok' as const, 'fail' as const, 'throw' as const),
            putDuring: fc.option(key, { nil: null }),
          }),
          { maxLength: 5 },
        ),
      }),
    );

    await fc.assert(
      fc.asyncProperty(fc.array(step, { maxLength: 30 }), async (steps) => {
        vi.setSystemTime(T);
        const outbox = (freshDevice(), createOutbox('u1'));
        // The model: every key's latest change and whether the service accepted that very version.
        const latest = new Map<string, { payload: number; revision: number; accepted: boolean }>();
        const order: string[] = [];
        let counter = 0;

        const put = (k: string) => {
          const payload = ++counter;
          const queued = outbox.entries().find((entry) => entry.key === k);
          const entry = outbox.put(k, payload);
          expect(entry.revision).toBeGreaterThanOrEqual(Date.now());
          if (queued) expect(entry.revision).toBeGreaterThan(queued.revision);
          latest.set(k, { payload, revision: entry.revision, accepted: false });
          const at = order.indexOf(k);
          if (at >= 0) order.splice(at, 1);
          order.push(k);
        };

        for (const s of steps) {
          if (s.kind === 'put') put(s.key);
          else if (s.kind === 'clock') vi.setSystemTime(Date.now() + s.shift);
          else {
            const snapshot = outbox.entries();
            const sent: OutboxEntry[] = [];
            await outbox.flush(async (entry) => {
              const plan = s.sends[sent.length] ?? { outcome: 'ok', putDuring: null };
              sent.push(entry);
              if (plan.putDuring !== null) put(plan.putDuring);
              if (plan.outcome === 'throw') throw new Error('send failed');
              if (plan.outcome === 'fail') return false;
              const current = latest.get(entry.key);
              if (current && current.revision === entry.revision) current.accepted = true;
              return true;
            });
            expect(sent).toEqual(snapshot.slice(0, sent.length));
          }
        }

        const expected = order.filter((k) => !latest.get(k)!.accepted);
        const entries = outbox.entries();
        expect(keysOf(entries)).toEqual(expected);
        expect(entries.map((entry) => entry.payload)).toEqual(expected.map((k) => latest.get(k)!.payload));
      }),
      { numRuns: 300 },
    );
  });
});

describe('items that can never be sent', () => {
  const sound: OutboxEntry[] = [
    { key: 'settings', revision: 5, payload: { settings: { monthlySalary: 9000 } } },
    { key: 'work:2025-03-10', revision: 6, payload: { date: '2025-03-10', minutes: 480 } },
  ];
  it.each(unreadable)('are removed when the outbox is read: %s at the head', (_name, item) => {
    const store = freshDevice({ 'sync_outbox:u1': [item, sound[0], item, sound[1]] });
    const outbox = createOutbox('u1');
    expect(outbox.entries()).toEqual(sound);
    expect(store.get('sync_outbox:u1')).toEqual(sound);
  });

  it.each(unreadable)('never hold back the entries behind them: %s at the head', async (_name, item) => {
    const store = freshDevice({ 'sync_outbox:u1': [item, ...sound] });
    const outbox = createOutbox('u1');
    const sent: unknown[] = [];
    await outbox.flush((entry) => {
      sent.push(entry);
      return true;
    });
    expect(sent).toEqual(sound);
    expect(store.get('sync_outbox:u1')).toEqual([]);
  });

  it('keep the head-of-line rule for a readable entry the service refuses', async () => {
    const store = freshDevice({ 'sync_outbox:u1': [null, ...sound] });
    const outbox = createOutbox('u1');
    const send = vi.fn(() => false);
    await outbox.flush(send);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send).toHaveBeenCalledWith(sound[0]);
    expect(outbox.entries()).toEqual(sound);
  });

  it('still give the readable entries when storage refuses to store the cleaned list', () => {
    const store = freshDevice({ 'sync_outbox:u1': [null, ...sound] });
    store.failKey = 'sync_outbox:u1';
    const outbox = createOutbox('u1');
    expect(outbox.entries()).toEqual(sound);
    store.failKey = null;
    expect(outbox.put('wish-delete:1', { id: 1 }).key).toBe('wish-delete:1');
    expect(keysOf(outbox.entries())).toEqual(['settings', 'work:2025-03-10', 'wish-delete:1']);
  });
});

describe('settle', () => {
  function filled() {
    const store = freshDevice();
    const outbox = createOutbox('u1');
    outbox.put('A', { minutes: 1 });
    vi.advanceTimersByTime(1);
    outbox.put('B', { minutes: 2 });
    return { store, outbox };
  }

  it.each<[string, boolean, unknown, unknown[]]>([
    ['no newer version, nothing to rebase', false, undefined, [{ key: 'B', revision: T + 1, payload: { minutes: 2 } }]],
    [
      'a newer version put while the request ran, rebased',
      true,
      'r9',
      [
        { key: 'B', revision: T + 1, payload: { minutes: 2 } },
        { key: 'A', revision: T + 2, payload: { minutes: 3, baseRevision: 'r9' } },
      ],
    ],
    [
      'a newer version put while the request ran, no new base',
      true,
      undefined,
      [
        { key: 'B', revision: T + 1, payload: { minutes: 2 } },
        { key: 'A', revision: T + 2, payload: { minutes: 3 } },
      ],
    ],
  ])('removes the version sent in one write: %s', async (_name, newerPut, newBase, left) => {
    const { store, outbox } = filled();
    const seen: boolean[] = [];
    const start = store.writes.length;
    await outbox.flush(async (entry) => {
      if (entry.key !== 'A') return false;
      vi.advanceTimersByTime(1);
      if (newerPut) outbox.put('A', { minutes: 3 });
      outbox.settle(entry, (latest) => {
        seen.push(latest);
        return newBase;
      });
      return true;
    });
    expect(seen).toEqual([!newerPut]);
    // The put, if any, and the settle: the flush itself writes nothing more for a settled entry.
    expect(store.writes.length - start).toBe(newerPut ? 2 : 1);
    expect(outbox.entries()).toEqual(left);
  });

  it('writes nothing when applying the answer throws, and the flush ends with the entry queued', async () => {
    const { outbox } = filled();
    const before = outbox.entries();
    await outbox.flush(async (entry) => {
      outbox.settle(entry, () => {
        throw new Error('storage refused');
      });
      return true;
    });
    expect(outbox.entries()).toEqual(before);
  });
});

describe('the list a put wrote', () => {
  const day: OutboxEntry = { key: 'work:2025-03-10', revision: 6, payload: { minutes: 480 } };

  function parsesOf(run: () => void): number {
    const parse = vi.spyOn(JSON, 'parse');
    try {
      run();
      return parse.mock.calls.length;
    } finally {
      parse.mockRestore();
    }
  }

  it.each<[string, ((store: MemoryStore) => void) | null, number]>([
    ['is read again without a parse, as a parse of its text gives it', null, 0],
    ['is parsed again once another window wrote the list', (store) => store.texts.set('sync_outbox:u1', JSON.stringify([day])), 1],
  ])('%s', (_name, otherWindow, parses) => {
    const store = freshDevice({ 'sync_outbox:u1': [day] });
    const read = (entry: OutboxEntry) => ({ ...entry, seen: true });
    createOutbox('u1', read).put('settings', { settings: { monthlySalary: 1 } });
    otherWindow?.(store);
    let entries: OutboxEntry[] = [];
    expect(parsesOf(() => (entries = createOutbox('u1', read).entries()))).toBe(parses);
    const asStored = (JSON.parse(store.texts.get('sync_outbox:u1')!) as OutboxEntry[]).map(read);
    expect(entries).toEqual(asStored);
  });

  it('is not taken for a put storage refused: the stored list is read as it is', () => {
    const store = freshDevice({ 'sync_outbox:u1': [day] });
    const outbox = createOutbox('u1');
    expect(outbox.entries()).toEqual([day]);
    store.failKey = 'sync_outbox:u1';
    expect(() => outbox.put('settings', { settings: {} })).toThrow('quota exceeded');
    store.failKey = null;
    expect(createOutbox('u1').entries()).toEqual([day]);
    expect(outbox.holds('settings')).toBe(false);
  });

  it('gives lists the caller may change without changing the next read', () => {
    freshDevice();
    const outbox = createOutbox('u1');
    outbox.put('settings', { a: 1 });
    outbox.entries().pop();
    expect(keysOf(outbox.entries())).toEqual(['settings']);
  });
});
