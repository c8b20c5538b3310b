// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS, type SalaryParams, type Settings } from '../../../src/engine';

// The converter, counted: the store must run it once per publish of the settings record.
const conversions = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../../src/store/validate', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../../src/store/validate')>();
  return {
    ...original,
    toSettings: (params: SalaryParams) => {
      conversions.count += 1;
      return original.toSettings(params);
    },
  };
});

type StoreModule = typeof import('../../../src/store');

/** A fresh store layer, started on local storage as the page's entry starts it. */
async function start(): Promise<StoreModule> {
  vi.resetModules();
  const store = await import('../../../src/store');
  const { localStore } = await import('../../../src/store/local-store');
  store.startStore(localStore);
  return store;
}

beforeEach(() => {
  localStorage.clear();
  conversions.count = 0;
});

describe('the settings store', () => {
  it('gives the published settings record converted for the engine', async () => {
    localStorage.setItem('salary_params', JSON.stringify({ ...DEFAULT_PARAMS, monthlySalary: 9000, workStart: '08:30' }));
    const store = await start();
    expect(get(store.settings)).toStrictEqual(store.toSettings(get(store.params)));
    expect(get(store.settings)).toMatchObject({ monthlySalary: 9000, workStart: 510, workEnd: 1080 });
  });

  it('converts once per publish, whatever the number of readers and reads', async () => {
    const store = await start();
    const seen: Settings[][] = [[], [], []];
    const stops = seen.map((list) => store.settings.subscribe((value) => list.push(value)));
    expect(conversions.count).toBe(1);
    for (let read = 0; read < 100; read += 1) get(store.settings);
    expect(conversions.count).toBe(1);

    store.commitParams({ ...get(store.params), workEnd: '17:30' });
    expect(conversions.count).toBe(2);
    for (const list of seen) {
      expect(list).toHaveLength(2);
      expect(list[1].workEnd).toBe(1050);
      // One record, shared by every reader.
      expect(list[1]).toBe(seen[0][1]);
    }
    for (const stop of stops) stop();
  });

  it('is exported from the store beside the converter and the time reader', async () => {
    const store = await start();
    expect(typeof store.toSettings).toBe('function');
    expect(typeof store.parseTimeToMinutes).toBe('function');
    expect(typeof store.settings.subscribe).toBe('function');
  });
});
