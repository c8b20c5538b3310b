// @vitest-environment jsdom
// What an add costs on a long ledger: the new record is checked on its own, the settings are
// written once and never read back, and the list takes the record without a new sort. Signed in,
// the one text of the settings is also the one the outbox and the request hold.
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

/** The store connected to local storage, as the page's entry connects it before the screens (signed in: with the sync layer). */
async function startStore(signedIn: boolean): Promise<void> {
  const store = await import('../../../../src/store');
  const { localStore } = await import('../../../../src/store/local-store');
  if (!signedIn) {
    store.startStore(localStore);
    return;
  }
  const sync = await import('../../../../src/sync');
  sync.startSync(store.startStore(localStore, sync));
}

afterEach(() => {
  if (component) unmount(component);
  component = null;
  localStorage.removeItem('data_owner_uid');
  localStorage.removeItem('veltrim_token');
  globalThis.fetch = realFetch;
});

const realFetch = globalThis.fetch;

/** Texts of the size of the whole settings record, by what made them. */
function spyOnWholeTexts() {
  const whole = (text: unknown) => typeof text === 'string' && text.length > 50_000;
  const written: number[] = [];
  const parsed: number[] = [];
  const stringify = vi.spyOn(JSON, 'stringify');
  const parse = vi.spyOn(JSON, 'parse');
  return {
    written,
    parsed,
    stop() {
      for (const result of stringify.mock.results) if (whole(result.value)) written.push(result.value.length);
      for (const [text] of parse.mock.calls) if (whole(text)) parsed.push(text.length);
      stringify.mockRestore();
      parse.mockRestore();
    },
  };
}

describe('an add on a long ledger', () => {
  it.each([
    ['signed out', false],
    ['signed in', true],
  ])('%s: checks only the new record, writes the settings once and sorts nothing', async (_name, signedIn) => {
    const records = JSON.parse(localStorage.getItem('salary_params')!) as { extraIncome: unknown[] };
    localStorage.setItem('salary_params', JSON.stringify({ extraIncome: records.extraIncome.slice(0, RECORDS) }));
    const bodies: unknown[] = [];
    if (signedIn) {
      localStorage.setItem('data_owner_uid', 'u1');
      localStorage.setItem('veltrim_token', 'tok');
      globalThis.fetch = (_url: string | URL | Request, init?: RequestInit) => {
        bodies.push(init?.body);
        return Promise.reject(new TypeError('offline'));
      };
    }
    await startStore(signedIn);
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
    const reads: string[] = [];
    const realSet = Storage.prototype.setItem;
    const realGet = Storage.prototype.getItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      writes.push(key);
      realSet.call(this, key, value);
    };
    Storage.prototype.getItem = function (key: string) {
      reads.push(key);
      return realGet.call(this, key);
    };
    calls.validated.length = 0;
    calls.sorted = 0;
    const texts = spyOnWholeTexts();
    try {
      host.querySelector<HTMLButtonElement>('.confirm-button')!.click();
      flushSync();
    } finally {
      texts.stop();
      Storage.prototype.setItem = realSet;
      Storage.prototype.getItem = realGet;
    }

    const settingsText = localStorage.getItem('salary_params')!;
    const stored = JSON.parse(settingsText) as { extraIncome: unknown[] };
    expect(stored.extraIncome).toHaveLength(RECORDS + 1);
    expect(writes.filter((key) => key === 'salary_params')).toHaveLength(1);
    expect(reads.filter((key) => key === 'salary_params')).toHaveLength(0);
    // The whole record: written once and parsed never; the screen and the store check none of it
    // but the new record (the outbox's own check of an entry it takes is the sync layer's).
    expect(texts.written).toEqual([settingsText.length]);
    expect(texts.parsed).toEqual([]);
    expect(calls.validated.filter((length) => length > 1)).toEqual([]);
    expect(calls.sorted).toBe(0);
    // The new record is today's, so it heads the list.
    expect(host.querySelector('.record-date')!.textContent).toBe((stored.extraIncome[RECORDS] as { date: string }).date);
    if (signedIn) {
      const outbox = localStorage.getItem('sync_outbox:u1')!;
      expect(outbox).toContain(`"payload":{"settings":${settingsText}`);
      expect(bodies).toHaveLength(1);
      expect(await (bodies[0] as Blob).text()).toContain(`{"settings":${settingsText}`);
    }
  });
});
