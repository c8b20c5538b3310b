// The kinds of change an account's outbox carries: their keys, their payloads, and the check that
// turns a stored entry into one a request can be made of.
import { hasOwn, isId, isRecord, nestsWithin, type BillingSnapshot, type SalaryParams } from '../engine';
import { isSettingsRecord, isValidDateKey, isWorkLogEntry } from '../store';
import type { Revision } from './api';
import { createOutbox, type Outbox, type OutboxEntry } from './outbox';

export const SETTINGS_KEY = 'settings';
export const WORK_PREFIX = 'work:';
export const WISH_CREATE_PREFIX = 'wish-create:';
export const WISH_UPDATE_PREFIX = 'wish-update:';
export const WISH_DELETE_PREFIX = 'wish-delete:';

/** Payloads of the outbox entries this layer makes, by the entry's key. */
export type OutboxPayload =
  | { settings: SalaryParams; baseRevision?: Revision } // "settings"
  | { date: string; minutes: number; billing?: BillingSnapshot; modifiedAt: number; baseRevision: Revision } // "work:" + date
  | { name: string; price: number; clientId: string } // "wish-create:" + client id
  | { id: string | number; patch: unknown } // "wish-update:" + id
  | { id: string | number }; // "wish-delete:" + id

/** A settings change; `modifiedAt` is the payload's, else the entry's revision. */
export interface SettingsEntry extends OutboxEntry {
  kind: 'settings';
  settings: unknown;
  baseRevision: unknown;
  modifiedAt: number;
}

export interface WorkDayEntry extends OutboxEntry {
  kind: 'work';
  date: string;
  minutes: number;
  billing: unknown;
  baseRevision: Revision | undefined;
  modifiedAt: number;
}

export interface WishCreateEntry extends OutboxEntry {
  kind: 'wish-create';
  name: string;
  price: number;
  clientId: string;
}

export interface WishUpdateEntry extends OutboxEntry {
  kind: 'wish-update';
  id: string | number;
  patch: Record<string, unknown>;
}

export interface WishDeleteEntry extends OutboxEntry {
  kind: 'wish-delete';
  id: string | number;
}

/** A stored entry as a request can be made of it, by its kind. */
export type SyncEntry = SettingsEntry | WorkDayEntry | WishCreateEntry | WishUpdateEntry | WishDeleteEntry;

function namesWish(id: unknown, keyId: string): id is string | number {
  return isId(id) && String(id) === keyId;
}

/**
 * The entry as a request can be made of it, by its kind: settings that are a settings record; a
 * day with its date, minutes and rates that are a day record; a new wish with its name, price and
 * client id; a wish change naming its wish with a patch that is a record; a deletion naming its wish. Any other entry (null) can never be sent
 * and would hold back every entry behind it, so reading the outbox drops it.
 */
export function readSyncEntry(entry: OutboxEntry): SyncEntry | null {
  const { key, revision, payload } = entry;
  if (typeof revision !== 'number' || !Number.isFinite(revision) || !isRecord(payload)) return null;
  const modifiedAt = typeof payload.modifiedAt === 'number' ? payload.modifiedAt : revision;
  if (key === SETTINGS_KEY) {
    // A payload without a settings member is the settings itself.
    const settings = hasOwn(payload, 'settings') ? payload.settings : payload;
    if (!isSettingsRecord(settings)) return null;
    return { ...entry, kind: 'settings', settings, baseRevision: payload.baseRevision, modifiedAt };
  }
  if (key.startsWith(WORK_PREFIX)) {
    const { date, minutes, billing, baseRevision } = payload;
    const sound =
      date === key.slice(WORK_PREFIX.length) &&
      isValidDateKey(date) &&
      isWorkLogEntry({ minutes, billing }) &&
      (payload.modifiedAt === undefined || Number.isFinite(payload.modifiedAt)) &&
      (baseRevision === undefined || typeof baseRevision === 'string' || typeof baseRevision === 'number');
    if (!sound) return null;
    return { ...entry, kind: 'work', date, minutes: minutes as number, billing, baseRevision, modifiedAt };
  }
  if (key.startsWith(WISH_CREATE_PREFIX)) {
    const { name, price, clientId } = payload;
    const sound =
      typeof name === 'string' &&
      typeof price === 'number' &&
      Number.isFinite(price) &&
      clientId !== '' &&
      clientId === key.slice(WISH_CREATE_PREFIX.length);
    return sound ? { ...entry, kind: 'wish-create', name, price, clientId } : null;
  }
  if (key.startsWith(WISH_UPDATE_PREFIX)) {
    const { id, patch } = payload;
    // The patch is sent as it is: one nested too deep for a record is damaged.
    if (!namesWish(id, key.slice(WISH_UPDATE_PREFIX.length)) || !isRecord(patch) || !nestsWithin(patch)) return null;
    return { ...entry, kind: 'wish-update', id, patch };
  }
  if (key.startsWith(WISH_DELETE_PREFIX)) {
    const { id } = payload;
    return namesWish(id, key.slice(WISH_DELETE_PREFIX.length)) ? { ...entry, kind: 'wish-delete', id } : null;
  }
  return null;
}

/** True for an outbox entry a request can be made of (see `readSyncEntry`). */
export function isSendableEntry(entry: OutboxEntry): boolean {
  return readSyncEntry(entry) !== null;
}

/** An account's outbox as this layer reads it: entries that can never be sent are dropped. */
export function accountOutbox(account: string): Outbox<SyncEntry> {
  return createOutbox(account, readSyncEntry);
}

