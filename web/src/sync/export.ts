// The export: the account's data from the service and the device's records as stored, in one
// JSON file chosen through the shell's save dialog, or offered as a download in a browser.
import { jsonText } from '../store';
import { syncRecords, syncStorage, type SyncKey, type SyncStorage } from './context';
import { currentOwner, settingsConflictBackupKey, workConflictBackupKey } from './owner';
import { createOutbox } from './outbox';
import type { OutboxEntry } from './outbox';
import { dataApi } from './api';

/** The device's part of the export, each value as local storage holds it. */
export interface LocalExport {
  settings: unknown;
  workLog: unknown;
  wishlist: unknown;
  recovery: unknown;
  manualWorkHistory: unknown;
  pendingOperations: OutboxEntry[];
  settingsConflictBackup: unknown;
  workConflictBackup: unknown;
}

/** The export file's content. */
export interface ExportDocument {
  schemaVersion: 1;
  /** The account export's data; null when the request failed, absent when the answer had none. */
  cloud?: unknown;
  cloudError: string | null;
  local: LocalExport;
}

export type ExportOutcome = 'saved' | 'cancelled' | 'download';

export const EXPORT_FILE_NAME = 'Veltrim-data.json';
export const EXPORT_DIALOG_TITLE = '导出账号与本机数据';
export const EXPORT_FILTER_NAME = 'JSON 数据';
export const ALERT_EXPORT_SAVED = '数据已保存到所选文件';
export const ALERT_EXPORT_OWNER_CHANGED = '账号已切换，请重新导出';
export const ALERT_EXPORT_FAILED = '导出失败，请稍后重试';
/** The download's object URL is released this long after the click. */
export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

function orElse(value: unknown, fallback: unknown): unknown {
  return value === null || value === undefined ? fallback : value;
}

function stored(store: SyncStorage, key: SyncKey, fallback: unknown): unknown {
  return orElse(store.get(key), fallback);
}

/** Reads the device's part of the export from its storage, as it is now. */
export function collectLocalExport(): LocalExport {
  const store = syncStorage();
  const records = syncRecords();
  const owner = currentOwner();
  return {
    settings: orElse(records.stored('settings'), null),
    workLog: orElse(records.stored('workLog'), {}),
    wishlist: orElse(records.stored('wishes'), []),
    recovery: orElse(records.stored('recovery'), null),
    manualWorkHistory: orElse(records.stored('manualWorkHistory'), {}),
    pendingOperations: createOutbox(owner).entries(),
    settingsConflictBackup: owner === '' ? null : stored(store, settingsConflictBackupKey(owner), null),
    workConflictBackup: owner === '' ? null : stored(store, workConflictBackupKey(owner), null),
  };
}

/**
 * The file's text: two-space indentation, non-ASCII as it is, no final line break. A stored value
 * of any depth is written as it is (its levels past the 1024th on one line).
 */
export function exportText(doc: ExportDocument): string {
  return jsonText(doc, 2) as string;
}

/** True when the desktop shell announced itself before the page's scripts ran. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__VELTRIM_SHELL__ === true;
}

function offerDownload(text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = EXPORT_FILE_NAME;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/** Writes the export text to a file the user picks (shell) or starts a download (browser); failures throw. */
export async function writeExportFile(text: string): Promise<ExportOutcome> {
  if (!isDesktopShell()) {
    offerDownload(text);
    return 'download';
  }
  const [{ saveDialog }, { writeTextFile }] = await Promise.all([import('./shell/dialog'), import('./shell/fs')]);
  const path = await saveDialog({
    title: EXPORT_DIALOG_TITLE,
    defaultPath: EXPORT_FILE_NAME,
    filters: [{ name: EXPORT_FILTER_NAME, extensions: ['json'] }],
  });
  if (path === null) return 'cancelled';
  await writeTextFile(path, text);
  return 'saved';
}

let exportRunning = false;

/** The export flow of the settings screen; one at a time. */
export async function runExport(): Promise<void> {
  if (exportRunning) return;
  exportRunning = true;
  try {
    const owner = currentOwner();
    const local = collectLocalExport();
    const answer = await dataApi.exportAccount();
    if (currentOwner() !== owner) {
      window.alert(ALERT_EXPORT_OWNER_CHANGED);
      return;
    }
    const doc: ExportDocument = answer.error
      ? { schemaVersion: 1, cloud: null, cloudError: answer.error.message, local }
      : { schemaVersion: 1, cloud: answer.data, cloudError: null, local };
    const outcome = await writeExportFile(exportText(doc));
    if (outcome === 'saved') window.alert(ALERT_EXPORT_SAVED);
  } catch {
    window.alert(ALERT_EXPORT_FAILED);
  } finally {
    exportRunning = false;
  }
}
