// Running the outbox: one run per account at a time, one request per entry, each answer applied
// and its entry settled before the next is sent.
import { asRecord, isId } from '../engine';
import { dataApi, isKnownRevision, type ApiResult } from './api';
import { isUsableAnswer } from './answers';
import { applyAnswer, recordCreatedWish } from './apply';
import { syncStorage } from './context';
import { accountOutbox, type SyncEntry } from './entries';
import type { Outbox, OutboxEntry } from './outbox';
import { currentOwner, wishIdsKey } from './owner';
import { STATUS_KEPT, STATUS_SYNCED, syncStatus } from './status';
import { hasToken } from './token';

/** The outbox run under way, by account id (at most one per account). */
export const runningFlushes = new Map<string, Promise<void>>();

/** Runs the current owner's outbox; resolves when the run is over. */
export function flushOutbox(): Promise<void> {
  const owner = currentOwner();
  if (owner === '' || !hasToken()) return Promise.resolve();
  const running = runningFlushes.get(owner);
  if (running) return running;
  const outbox = accountOutbox(owner);
  const run: Promise<void> = outbox
    .flush((entry) => sendEntry(entry, owner, outbox))
    .catch(() => {
      // A refused storage write ends the run; the entries stay queued for the next one.
    })
    .finally(() => {
      if (runningFlushes.get(owner) === run) runningFlushes.delete(owner);
    });
  runningFlushes.set(owner, run);
  return run;
}

/** The service's id of the wish a change or deletion names: its own when a number, else the mapped one. */
function serviceWishId(account: string, payloadId: string | number): number | string | undefined {
  if (typeof payloadId === 'number') return payloadId;
  const mapped = asRecord(syncStorage().get(wishIdsKey(account)))[String(payloadId)];
  // A stored number is finite: JSON holds no other.
  return isId(mapped) ? mapped : undefined;
}

function unreachable(entry: never): never {
  throw new Error(`unknown outbox entry ${String((entry as OutboxEntry).key)}`);
}

/** The request of one entry and its answer; null when a wish's service id is not known yet. */
async function request(entry: SyncEntry, account: string): Promise<ApiResult | null> {
  switch (entry.kind) {
    case 'settings':
      return dataApi.saveSettings(entry.settings, entry.baseRevision, entry.modifiedAt);
    case 'work':
      return dataApi.saveWorkLog(entry.date, entry.minutes, entry.billing, entry.baseRevision, entry.modifiedAt);
    case 'wish-create': {
      const result = await dataApi.addWish(entry.name, entry.price, entry.clientId);
      const created = asRecord(result.data).id;
      if (!result.error && isId(created) && currentOwner() === account) {
        recordCreatedWish(account, entry.clientId, created);
      }
      return result;
    }
    case 'wish-update':
    case 'wish-delete': {
      const id = serviceWishId(account, entry.id);
      // Its creation has not been answered yet: try again at a later run.
      if (id === undefined) return null;
      const result = entry.kind === 'wish-delete' ? await dataApi.removeWish(id) : await dataApi.updateWish(id, entry.patch);
      return result.error?.code === 'NOT_FOUND' ? { data: null, error: null } : result;
    }
    default:
      return unreachable(entry);
  }
}

/**
 * Sends one entry for `account` (the owner the run began with), applies the answer and settles an
 * accepted entry in the run's outbox. Resolves to true when the entry was accepted.
 */
async function sendEntry(entry: SyncEntry, account: string, outbox: Outbox<SyncEntry>): Promise<boolean> {
  if (account === '' || !hasToken() || currentOwner() !== account) return false;
  const result = await request(entry, account);
  if (result === null) return false;

  // Another owner took the device over while the request ran: apply nothing.
  if (currentOwner() !== account) return false;

  // An answer whose kept version or new id is not what it should be is not taken.
  const ok = result.error === null && isUsableAnswer(entry, result);
  if (ok) {
    outbox.settle(entry, (latest) => {
      applyAnswer(account, entry, result, latest);
      // A newer change of the same settings or day, queued meanwhile, is rebased on the new revision.
      const rebases = entry.kind === 'settings' || entry.kind === 'work';
      return rebases && isKnownRevision(result.revision) ? result.revision : undefined;
    });
  }
  syncStatus.set(ok ? STATUS_SYNCED : STATUS_KEPT);
  return ok;
}

