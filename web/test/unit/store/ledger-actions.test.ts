// @vitest-environment jsdom
// The ledger's add and delete check only what changed and write the settings once, yet store,
// queue and send exactly what a commit of the whole changed settings does.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS, type ExtraIncomeItem, type SalaryParams } from '../../../src/engine';

const NOW = 1_750_000_000_000;
const OWNER = 'u1';

type Store = typeof import('../../../src/store');
type Actions = typeof import('../../../src/store/ledger-actions');

const record = (id: number, date = '2025-03-08', extra: Partial<ExtraIncomeItem> = {}): ExtraIncomeItem => ({
  id: String(id),
  amount: 50 + (id % 7),
  note: `提成 ${id} \u2028"引号"`,
  date,
  ...extra,
});

/** Settings as stored by an earlier version, in another member order and with overtime on at an hourly rate of 0. */
function storedSettings(count: number): Record<string, unknown> {
  const { extraIncome: _none, ...rest } = DEFAULT_PARAMS as SalaryParams;
  return {
    extraIncome: Array.from({ length: count }, (_, i) => record(1_600_000_000_000 + i, `2024-01-${String((i % 28) + 1).padStart(2, '0')}`)),
    ...rest,
    monthlySalary: 9000,
    overtimeType: 'hour',
    overtimeHourly: 0,
    isOvertime: true,
  };
}

interface Device {
  store: Store;
  actions: Actions;
  bodies: string[];
}

/** A page start on local storage holding the settings, signed in (an owner and, with `token`, a token) or out. */
async function start(settings: Record<string, unknown>, signedIn: boolean, token = false): Promise<Device> {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('salary_params', JSON.stringify(settings));
  if (signedIn) localStorage.setItem('data_owner_uid', OWNER);
  if (token) localStorage.setItem('veltrim_token', 'tok');
  const bodies: string[] = [];
  vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
    bodies.push(typeof init.body === 'string' ? init.body : await (init.body as Blob).text());
    throw new TypeError('offline');
  });
  const store = await import('../../../src/store');
  const sync = await import('../../../src/sync');
  const { localStore } = await import('../../../src/store/local-store');
  sync.startSync(store.startStore(localStore, sync));
  return { store, actions: await import('../../../src/store/ledger-actions'), bodies };
}

/** What the device holds and sent once the change's run is over. */
async function outcome(device: Device) {
  await new Promise((resolve) => setTimeout(resolve, 0));
  return {
    settings: localStorage.getItem('salary_params'),
    outbox: localStorage.getItem(`sync_outbox:${OWNER}`),
    bodies: device.bodies,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  vi.spyOn(window, 'alert').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the ledger actions', () => {
  it.each<[string, boolean, boolean]>([
    ['signed out', false, false],
    ['signed in without a token', true, false],
    ['signed in, the request sent', true, true],
  ])('store, queue and send what a commit of the whole record does, %s', async (_name, signedIn, token) => {
    const settings = storedSettings(300);
    const changes: [string, (device: Device) => void, (device: Device) => void][] = [
      ['an add', ({ actions }) => actions.addExtraIncome(record(1)), ({ store }) => {
        const current = get(store.params);
        store.commitParams({ ...current, extraIncome: [...current.extraIncome, record(1)] });
      }],
      ['a delete', ({ actions }) => actions.deleteExtraIncome('1600000000003'), ({ store }) => {
        const current = get(store.params);
        store.commitParams({ ...current, extraIncome: current.extraIncome.filter((item) => item.id !== '1600000000003') });
      }],
    ];
    for (const [, action, whole] of changes) {
      const acted = await start(settings, signedIn, token);
      action(acted);
      const byAction = await outcome(acted);
      const committed = await start(settings, signedIn, token);
      whole(committed);
      expect(byAction).toEqual(await outcome(committed));
      expect(byAction.outbox !== null).toBe(signedIn);
      expect(byAction.bodies).toHaveLength(token ? 1 : 0);
    }
  });

  it('publish the stored record, which a later read gives back', async () => {
    const { store, actions } = await start(storedSettings(3), false);
    const added = actions.addExtraIncome(record(7, '2026-01-01'));
    expect(added.ok).toBe(true);
    const shown = get(store.params);
    expect(shown.extraIncome).toHaveLength(4);
    expect(shown.isOvertime).toBe(false);
    expect(shown).toEqual(JSON.parse(localStorage.getItem('salary_params')!));
    actions.deleteExtraIncome('7');
    expect(get(store.params).extraIncome).toHaveLength(3);
  });

  it.each<[string, number, ExtraIncomeItem, string]>([
    ['an amount above the limit', 3, record(1, '2025-03-08', { amount: 1_000_000_001 }), '外快记录格式无效'],
    ['a note of 1001 characters', 3, record(1, '2025-03-08', { note: '字'.repeat(1001) }), '外快记录格式无效'],
    ['a date that is no date', 3, record(1, '2025-02-30'), '外快记录格式无效'],
    ['the 10,001st record', 10_000, record(1), '外快记录格式无效'],
  ])('refuse %s with the message of the whole record’s check, storing and queueing nothing', async (_name, count, refused, message) => {
    const settings = storedSettings(count);
    const device = await start(settings, true);
    const before = localStorage.getItem('salary_params');
    const { store, actions } = device;
    expect(store.validateParams({ ...get(store.params), extraIncome: [...get(store.params).extraIncome, refused] })).toBe(message);
    expect(actions.extraIncomeRefusal(refused)).toBe(message);
    expect(actions.addExtraIncome(refused)).toEqual({ ok: false, message });
    expect(window.alert).toHaveBeenCalledWith(message);
    expect(localStorage.getItem('salary_params')).toBe(before);
    expect(localStorage.getItem(`sync_outbox:${OWNER}`)).toBeNull();
    expect(get(store.params).extraIncome).toHaveLength(count);
  });

  it('tell a write storage refuses and show nothing as saved', async () => {
    const { store, actions } = await start(storedSettings(3), true);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('本机存储失败，修改未能保存', 'QuotaExceededError');
    });
    expect(actions.addExtraIncome(record(1)).ok).toBe(false);
    expect(window.alert).toHaveBeenCalledWith('本机存储失败，修改未能保存');
    expect(get(store.params).extraIncome).toHaveLength(3);
    expect(localStorage.getItem(`sync_outbox:${OWNER}`)).toBeNull();
  });
});
