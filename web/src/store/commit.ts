// The one way the settings are committed: stored by the storage service, then published and
// queued. The settings screen's changes are checked whole on the way; the ledger's actions check
// only what they change.
import { isRecord, type SalaryParams } from '../engine';
import { handOff, storeLayer } from './connect';
import { publishParams } from './publish';
import { showAlert, type StoreResult } from './result';
import type { StorageService } from './storage';

function failureMessage(error: unknown): string {
  const message = isRecord(error) ? error.message : undefined;
  return typeof message === 'string' && message !== '' ? message : '参数无效';
}

/**
 * Publishes and queues the settings the write stored; a write that fails (a record it refuses, or
 * storage) publishes and queues nothing and shows the failure's message.
 */
export function commitWith(write: (service: StorageService) => SalaryParams): StoreResult<SalaryParams> {
  let saved: SalaryParams;
  try {
    saved = write(storeLayer().service);
  } catch (error) {
    const message = failureMessage(error);
    showAlert(message);
    return { ok: false, message };
  }
  publishParams(saved);
  handOff((queue) => queue.queueSettings(saved));
  return { ok: true, value: saved };
}
