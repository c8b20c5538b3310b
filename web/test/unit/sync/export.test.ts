// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { collectLocalExport, exportText, runExport, switchDataOwner, writeExportFile } from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';

type Shell = { __VELTRIM_SHELL__?: boolean; __VELTRIM_IPC__?: unknown };
const shellWindow = window as unknown as Shell;

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete shellWindow.__VELTRIM_SHELL__;
  delete shellWindow.__VELTRIM_IPC__;
});

const FIXTURE = {
  data_owner_uid: '42',
  salary_params: { monthlySalary: -5, extra: '坏值' },
  work_log: { '2026-03-02': { minutes: 480, updatedAt: 1, revision: 3 } },
  wishlist: [{ id: 7, name: '新手机', price: 4999, done: false }],
  fishing_state: { isFishing: true, startAt: 9 },
  'sync_outbox:42': [{ key: 'settings', revision: 100, payload: { settings: { a: 1 } } }],
  'settings_revision:42': 'r1',
  'work_conflict_backup:42': { '2026-03-01': 1 },
};

const EXPECTED_TEXT = `{
  "schemaVersion": 1,
  "cloud": {
    "phone": "13800000000"
  },
  "cloudError": null,
  "local": {
    "settings": {
      "monthlySalary": -5,
      "extra": "坏值"
    },
    "workLog": {
      "2026-03-02": {
        "minutes": 480,
        "updatedAt": 1,
        "revision": 3
      }
    },
    "wishlist": [
      {
        "id": 7,
        "name": "新手机",
        "price": 4999,
        "done": false
      }
    ],
    "recovery": null,
    "manualWorkHistory": {},
    "pendingOperations": [
      {
        "key": "settings",
        "revision": 100,
        "payload": {
          "settings": {
            "a": 1
          }
        }
      }
    ],
    "settingsConflictBackup": null,
    "workConflictBackup": {
      "2026-03-01": 1
    }
  }
}`;

describe('the file text', () => {
  test('stored values, exported as stored, byte for byte', () => {
    freshDevice(FIXTURE);
    const local = collectLocalExport();
    const text = exportText({ schemaVersion: 1, cloud: { phone: '13800000000' }, cloudError: null, local });
    expect(text).toBe(EXPECTED_TEXT);
    expect(text.split('\n')[1]).toBe('  "schemaVersion": 1,');
  });

  test('nobody signed in: the guest outbox, no conflict backups, empty values for absent keys', () => {
    freshDevice({ 'sync_outbox:guest': [], 'work_conflict_backup:': { x: 1 } });
    expect(collectLocalExport()).toEqual({
      settings: null,
      workLog: {},
      wishlist: [],
      recovery: null,
      manualWorkHistory: {},
      pendingOperations: [],
      settingsConflictBackup: null,
      workConflictBackup: null,
    });
  });
});

describe('writing the file', () => {
  function fakeShell(chosen: string | null, writeFails = false) {
    const calls: { command: string; payload: unknown; options: unknown }[] = [];
    shellWindow.__VELTRIM_SHELL__ = true;
    shellWindow.__VELTRIM_IPC__ = {
      invoke: async (command: string, payload?: unknown, options?: unknown) => {
        calls.push({ command, payload, options });
        if (command === 'plugin:dialog|save') return chosen;
        if (writeFails) throw new Error('forbidden path: /x');
        return null;
      },
    };
    return calls;
  }

  test('in the shell: the save dialog, then the UTF-8 body with the encoded path', async () => {
    const calls = fakeShell('/home/u/文档/Veltrim data.json');
    expect(await writeExportFile('{"名":1}')).toBe('saved');
    expect(calls[0]).toEqual({
      command: 'plugin:dialog|save',
      payload: {
        options: {
          title: '导出账号与本机数据',
          defaultPath: 'Veltrim-data.json',
          filters: [{ name: 'JSON 数据', extensions: ['json'] }],
        },
      },
      options: undefined,
    });
    expect(calls[1].command).toBe('plugin:fs|write_text_file');
    expect(new TextDecoder().decode(calls[1].payload as Uint8Array)).toBe('{"名":1}');
    expect(calls[1].options).toEqual({
      headers: { path: encodeURIComponent('/home/u/文档/Veltrim data.json'), options: '{}' },
    });
  });

  test('in the shell: a cancelled dialog writes nothing', async () => {
    const calls = fakeShell(null);
    expect(await writeExportFile('{}')).toBe('cancelled');
    expect(calls.map((c) => c.command)).toEqual(['plugin:dialog|save']);
  });

  test('in a browser: a download whose URL is released ten seconds later', async () => {
    vi.useFakeTimers();
    const blobs: Blob[] = [];
    const revoke = vi.fn();
    vi.stubGlobal('URL', Object.assign(URL, {
      createObjectURL: (b: Blob) => (blobs.push(b), 'blob:x'),
      revokeObjectURL: revoke,
    }));
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(`${this.download} ${this.href} ${this.isConnected}`);
    });
    expect(await writeExportFile('{"a":"汉"}')).toBe('download');
    expect(clicked).toEqual(['Veltrim-data.json blob:x true']);
    expect(document.querySelectorAll('a')).toHaveLength(0);
    expect(blobs[0].type).toBe('application/json');
    expect(await blobs[0].text()).toBe('{"a":"汉"}');
    vi.advanceTimersByTime(9_999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:x');
  });
});

describe('the export flow', () => {
  test('saved to the chosen file: the alert, and the file holds the cloud part', async () => {
    fakeFetch(okAnswer({ phone: '13800000000' }));
    const calls = (() => {
      const list: unknown[] = [];
      shellWindow.__VELTRIM_SHELL__ = true;
      shellWindow.__VELTRIM_IPC__ = {
        invoke: async (command: string, payload?: unknown) => {
          list.push(payload);
          return command === 'plugin:dialog|save' ? '/tmp/out.json' : null;
        },
      };
      return list;
    })();
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await runExport();
    expect(alert.mock.calls).toEqual([['数据已保存到所选文件']]);
    const text = new TextDecoder().decode(calls[1] as Uint8Array);
    expect(JSON.parse(text)).toMatchObject({ schemaVersion: 1, cloud: { phone: '13800000000' }, cloudError: null });
  });

  test('a second click while an export runs does nothing; an owner change ends it without a file', async () => {
    let release: (v: Response) => void = () => {};
    const fetch = vi.fn(() => new Promise<Response>((resolve) => (release = resolve)));
    vi.stubGlobal('fetch', fetch);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const invoke = vi.fn();
    shellWindow.__VELTRIM_SHELL__ = true;
    shellWindow.__VELTRIM_IPC__ = { invoke };
    const first = runExport();
    await runExport();
    expect(fetch).toHaveBeenCalledTimes(1);
    switchDataOwner('77');
    release(new Response('{"code":"OK","data":{}}', { status: 200 }));
    await first;
    expect(alert.mock.calls).toEqual([['账号已切换，请重新导出']]);
    expect(invoke).not.toHaveBeenCalled();
  });

  test('a failing write shows the failure alert', async () => {
    fakeFetch({ status: 401, body: '{"code":"UNAUTHORIZED","message":"请先登录"}' });
    shellWindow.__VELTRIM_SHELL__ = true;
    shellWindow.__VELTRIM_IPC__ = {
      invoke: async (command: string) => {
        if (command === 'plugin:dialog|save') return '/tmp/out.json';
        throw new Error('forbidden path: /tmp/out.json');
      },
    };
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await runExport();
    expect(alert.mock.calls).toEqual([['导出失败，请稍后重试']]);
  });
});
