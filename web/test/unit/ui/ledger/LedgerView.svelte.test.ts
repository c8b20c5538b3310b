// @vitest-environment jsdom
// What an add costs on a long ledger: the settings with the new record are checked and stored
// once, and the list is sorted once.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import '../no-layout';

const calls = vi.hoisted(() => ({ validated: [] as number[], sorted: 0 }));

vi.mock('../../../../src/store/validate', async (original) => {
  const actual = await original<typeof import('../../../../src/store/validate')>();
  return {
    ...actual,
    validateParams: (record: unknown) => {
      const list = (record as { extraIncome?: unknown }).extraIncome;
      calls.validated.push(Array.isArray(list) ? list.length : -1);
      return actual.validateParams(record);
    },
  };
});

vi.mock('../../../../src/ui/ledger/ledger', async (original) => {
  const actual = await original<typeof import('../../../../src/ui/ledger/ledger')>();
  return {
    ...actual,
    sortLedger: (items: Parameters<typeof actual.sortLedger>[0]) => {
      calls.sorted++;
      return actual.sortLedger(items);
    },
  };
});

const RECORDS = 2_000;
let component: Record<string, unknown> | null = null;

beforeAll(() => {
  const extraIncome = Array.from({ length: RECORDS }, (_, i) => ({
    id: String(1_500_000_000_000 + i),
    amount: 10,
    note: `第${i}笔`,
    date: '2024-01-01',
  }));
  localStorage.setItem('salary_params', JSON.stringify({ extraIncome }));
});

/** The store connected to local storage, as the page's entry connects it before the screens. */
async function startStore(): Promise<void> {
  const store = await import('../../../../src/store');
  const { localStore } = await import('../../../../src/store/local-store');
  store.startStore(localStore);
}

afterEach(() => {
  if (component) unmount(component);
  component = null;
});

describe('an add on a long ledger', () => {
  it('checks the whole settings once, stores them once and sorts the list once', async () => {
    await startStore();
    const { default: LedgerView } = await import('../../../../src/ui/ledger/LedgerView.svelte');
    const host = document.createElement('div');
    document.body.appendChild(host);
    component = mount(LedgerView, { target: host });
    flushSync();
    expect(host.querySelectorAll('.record').length).toBeLessThan(RECORDS);

    host.querySelector<HTMLButtonElement>('.add-button')!.click();
    flushSync();
    const amount = host.querySelector<HTMLInputElement>('input[type="number"]')!;
    amount.value = '12';
    amount.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();

    const writes: string[] = [];
    const realSet = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      writes.push(key);
      realSet.call(this, key, value);
    };
    calls.validated.length = 0;
    calls.sorted = 0;
    try {
      host.querySelector<HTMLButtonElement>('.confirm-button')!.click();
      flushSync();
    } finally {
      Storage.prototype.setItem = realSet;
    }

    const stored = JSON.parse(localStorage.getItem('salary_params')!) as { extraIncome: unknown[] };
    expect(stored.extraIncome).toHaveLength(RECORDS + 1);
    expect(writes.filter((key) => key === 'salary_params')).toHaveLength(1);
    expect(calls.validated.filter((length) => length > 1)).toEqual([RECORDS + 1]);
    expect(calls.sorted).toBe(1);
    // The new record is today's, so it heads the list.
    expect(host.querySelector('.record-date')!.textContent).toBe((stored.extraIncome[RECORDS] as { date: string }).date);
  });
});
