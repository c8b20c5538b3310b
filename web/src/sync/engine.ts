// The sync engine: queueing local changes into the owner's outbox, sending them one by one,
// applying the service's answers, and the pull that follows every successful session check.
import { writable } from 'svelte/store';
import type { BillingSnapshot, SalaryParams } from '../engine';
import { isSettingsRecord, isValidDateKey, isWorkLogEntry } from '../store';
import { localStore, type KeyValueStore } from '../store/local-store';
import {
  DATA_OWNER_KEY,
  readDataOwner,
  settingsRevisionKey,
  switchDataOwner,
  wishIdsKey,
  workConflictsKey,
} from './owner';
import { createOutbox } from './outbox';
import type { OutboxEntry } from './outbox';
import { dataApi, isKnownRevision, isServiceId } from './api';
import type { ApiError, ApiResult, Revision } from './api';
import { hasToken } from './token';

/** Text of the sync-status line; empty hides it. */
export const syncStatus = writable('');

/** Raised by one after every wish change the service accepted. */
export const wishSyncVersion = writable(0);

/** The outbox run under way, by account id (at most one per account). */
export const runningFlushes = new Map<string, Promise<void>>();

/** Dispatched on the window when a service answer replaced local settings or a local day. */
export const CLOUD_STATE_EVENT = 'veltrim:cloud-state';

export const STATUS_SYNCED = '已按最新修改同步';
export const STATUS_KEPT = '本机修改已保留，等待同步';

/** Outcome of a queued change or of a read from the service; returned, never thrown. */
export interface QueueResult<T = unknown> {
  ok: boolean;
  data?: T;
  error?: ApiError;
  signedOut?: boolean;
}

export const PENDING_SYNC_ERROR: ApiError = { code: 'PENDING_SYNC', message: '已保存在本机，等待同步' };
export const LOCAL_CHANGED_ERROR: ApiError = { code: 'LOCAL_CHANGED', message: '本机设置已更新' };
export const STALE_OWNER_ERROR: ApiError = { code: 'STALE_SESSION', message: '账号已切换' };
/** A cloud read whose data are not the records they should be; the local records stay. */
export const UNREADABLE_ANSWER_ERROR: ApiError = { code: 'UNREADABLE_ANSWER', message: '云端数据无法识别' };

/** Payloads of the outbox entries this layer makes, by the entry's key. */
export type OutboxPayload =
  | { settings: SalaryParams; baseRevision?: Revision } // "settings"
  | { date: string; minutes: number; billing?: BillingSnapshot; modifiedAt: number; baseRevision: Revision } // "work:" + date
  | { name: string; price: number; clientId: string } // "wish-create:" + client id
  | { id: string | number; patch: unknown } // "wish-update:" + id
  | { id: string | number }; // "wish-delete:" + id

const SETTINGS_KEY = 'settings';
const WORK_PREFIX = 'work:';
const WISH_CREATE_PREFIX = 'wish-create:';
const WISH_UPDATE_PREFIX = 'wish-update:';
const WISH_DELETE_PREFIX = 'wish-delete:';


type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function asObject(value: unknown): JsonObject {
  return isObject(value) ? value : {};
}

function hasKey(record: JsonObject, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

function currentOwner(): string {
  return readDataOwner(localStore);
}

function dispatchCloudState(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(CLOUD_STATE_EVENT));
}

function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

// ---------------------------------------------------------------------------------------------
// What comes from outside (stored outbox entries, the service's answers) is checked here, by the
// rules that check what the user types, before anything of it is sent or stored.

/** No settings at all: nothing, or an object without members. */
function isEmptySettings(data: unknown): boolean {
  return data === null || data === undefined || (isObject(data) && Object.keys(data).length === 0);
}

function namesWish(id: unknown, keyId: string): boolean {
  return isServiceId(id) && String(id) === keyId;
}

/**
 * True for an outbox entry a request can be made of, by its kind: settings that are a settings
 * record; a day with its date, minutes and rates that are a day record; a new wish with its name,
 * price and client id; a wish change or deletion naming its wish. Any other entry can never be
 * sent and would hold back every entry behind it, so reading the outbox drops it.
 */
export function isSendableEntry(entry: OutboxEntry): boolean {
  const { key, revision, payload } = entry;
  if (typeof revision !== 'number' || !Number.isFinite(revision) || !isObject(payload)) return false;
  if (key === SETTINGS_KEY) return isSettingsRecord(hasKey(payload, 'settings') ? payload.settings : payload);
  if (key.startsWith(WORK_PREFIX)) {
    const { date, minutes, billing, modifiedAt, baseRevision } = payload;
    return (
      date === key.slice(WORK_PREFIX.length) &&
      isValidDateKey(date) &&
      isWorkLogEntry({ minutes, billing }) &&
      (modifiedAt === undefined || (typeof modifiedAt === 'number' && Number.isFinite(modifiedAt))) &&
      (baseRevision === undefined || typeof baseRevision === 'string' || typeof baseRevision === 'number')
    );
  }
  if (key.startsWith(WISH_CREATE_PREFIX)) {
    const { name, price, clientId } = payload;
    return (
      typeof name === 'string' &&
      typeof price === 'number' &&
      Number.isFinite(price) &&
      clientId !== '' &&
      clientId === key.slice(WISH_CREATE_PREFIX.length)
    );
  }
  if (key.startsWith(WISH_UPDATE_PREFIX)) {
    return namesWish(payload.id, key.slice(WISH_UPDATE_PREFIX.length)) && isObject(payload.patch);
  }
  if (key.startsWith(WISH_DELETE_PREFIX)) return namesWish(payload.id, key.slice(WISH_DELETE_PREFIX.length));
  return false;
}

/** An account's outbox as this layer reads it: entries that can never be sent are dropped. */
function accountOutbox(store: KeyValueStore, account: string) {
  return createOutbox(store, account, isSendableEntry);
}

/**
 * True when an accepted answer holds what its entry needs: a kept version of the settings that is
 * a settings record, a kept day that is a day record, a new wish's id that is an id. An answer that
 * fails replaces nothing and counts as a failed send.
 */
export function isUsableAnswer(entry: OutboxEntry, result: ApiResult): boolean {
  const { data } = result;
  if (entry.key.startsWith(WISH_CREATE_PREFIX)) {
    // Without an id the wish keeps its device id; anything else must be an id.
    if (data === null || data === undefined) return true;
    return isObject(data) && (data.id === undefined || data.id === null || isServiceId(data.id));
  }
  if (result.applied !== false || data === null || data === undefined) return true;
  // Empty settings are the service's way of keeping none: the defaults apply.
  if (entry.key === SETTINGS_KEY) return isEmptySettings(data) || isSettingsRecord(data);
  if (entry.key.startsWith(WORK_PREFIX)) return isWorkLogEntry(data);
  return true;
}

/** True for a list of wish records: an id, a name, a price and the done flag each. */
function isWishList(value: unknown): value is unknown[] {
  return (
    Array.isArray(value) &&
    value.every(
      (wish) =>
        isObject(wish) &&
        isServiceId(wish.id) &&
        typeof wish.name === 'string' &&
        typeof wish.price === 'number' &&
        Number.isFinite(wish.price) &&
        typeof wish.done === 'boolean',
    )
  );
}

// ---------------------------------------------------------------------------------------------
// Running the outbox

/** Runs the current owner's outbox; resolves when the run is over. */
export function flushOutbox(): Promise<void> {
  const owner = currentOwner();
  if (owner === '' || !hasToken()) return Promise.resolve();
  const running = runningFlushes.get(owner);
  if (running) return running;
  const outbox = accountOutbox(localStore, owner);
  const run: Promise<void> = outbox
    .flush((entry) => sendOutboxEntry(entry, owner))
    .catch(() => {
      // A refused storage write ends the run; the entries stay queued for the next one.
    })
    .finally(() => {
      if (runningFlushes.get(owner) === run) runningFlushes.delete(owner);
    });
  runningFlushes.set(owner, run);
  return run;
}

function serviceWishId(payloadId: unknown, wishIds: JsonObject): number | string | undefined {
  if (typeof payloadId === 'number') return payloadId;
  const mapped = wishIds[String(payloadId)];
  return typeof mapped === 'number' || (typeof mapped === 'string' && mapped !== '') ? mapped : undefined;
}

function recordCreatedWish(account: string, clientId: string, id: unknown): void {
  const map = asObject(localStore.get(wishIdsKey(account)));
  localStore.set(wishIdsKey(account), { ...map, [clientId]: id });
  const list = localStore.get('wishlist');
  if (!Array.isArray(list)) return;
  localStore.set(
    'wishlist',
    list.map((wish: unknown) => (isObject(wish) && String(wish.id) === clientId ? { ...wish, id } : wish)),
  );
}

/**
 * Sends one outbox entry for `account` (the owner the run began with) and applies the answer.
 * Resolves to true when the entry may be removed from the outbox.
 */
export async function sendOutboxEntry(entry: OutboxEntry, account: string = currentOwner()): Promise<boolean> {
  if (account === '' || !hasToken() || currentOwner() !== account) return false;
  const outbox = accountOutbox(localStore, account);
  const wishIds = asObject(localStore.get(wishIdsKey(account)));
  const payload = asObject(entry.payload);
  const key = entry.key;
  const modifiedAt = typeof payload.modifiedAt === 'number' ? payload.modifiedAt : entry.revision;
  let result: ApiResult;

  if (key.startsWith(WISH_CREATE_PREFIX)) {
    result = await dataApi.addWish(payload.name, payload.price, payload.clientId);
    const created = asObject(result.data).id;
    if (!result.error && isServiceId(created) && currentOwner() === account) {
      recordCreatedWish(account, String(payload.clientId), created);
    }
  } else if (key.startsWith(WISH_UPDATE_PREFIX) || key.startsWith(WISH_DELETE_PREFIX)) {
    const id = serviceWishId(payload.id, wishIds);
    // Its creation has not been answered yet: try again at a later run.
    if (id === undefined) return false;
    result = key.startsWith(WISH_DELETE_PREFIX)
      ? await dataApi.removeWish(id)
      : await dataApi.updateWish(id, payload.patch);
    if (result.error?.code === 'NOT_FOUND') result = { data: null, error: null };
  } else if (key === SETTINGS_KEY) {
    const settings = hasKey(payload, 'settings') ? payload.settings : entry.payload;
    result = await dataApi.saveSettings(settings, payload.baseRevision, modifiedAt);
  } else {
    result = await dataApi.saveWorkLog(
      payload.date as string,
      payload.minutes,
      payload.billing,
      payload.baseRevision,
      modifiedAt,
    );
  }

  // Another owner took the device over while the request ran: apply nothing.
  if (currentOwner() !== account) return false;

  // An answer whose kept version or new id is not what it should be is not taken.
  const ok = result.error === null && isUsableAnswer(entry, result);
  if (ok) {
    if (applySyncResult(localStore, account, entry, result)) dispatchCloudState();
    if (key.startsWith(WORK_PREFIX) && isKnownRevision(result.revision)) {
      outbox.advanceBase(key, entry.revision, result.revision);
    }
  }
  syncStatus.set(ok ? STATUS_SYNCED : STATUS_KEPT);
  if (ok && key === SETTINGS_KEY && isKnownRevision(result.revision)) {
    localStore.set(settingsRevisionKey(account), result.revision);
    outbox.advanceSettingsBase(entry.revision, result.revision);
  }
  if (ok && key.startsWith('wish-')) wishSyncVersion.update((n) => n + 1);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Applying an answer

/** Applies an accepted answer to the local records; true when local data became the service's. */
export function applySyncResult(store: KeyValueStore, account: string, entry: OutboxEntry, result: ApiResult): boolean {
  if (readDataOwner(store) !== account) return false;
  if (!isUsableAnswer(entry, result)) return false;
  const latest = accountOutbox(store, account)
    .entries()
    .some((queued) => queued.key === entry.key && queued.revision === entry.revision);

  if (entry.key === SETTINGS_KEY) {
    if (isKnownRevision(result.revision)) store.set(settingsRevisionKey(account), result.revision);
    if (!latest || result.applied !== false) return false;
    if (result.data === null || result.data === undefined) store.remove('salary_params');
    else store.set('salary_params', result.data);
    return true;
  }

  if (entry.key.startsWith(WORK_PREFIX)) {
    const payload = asObject(entry.payload);
    const date = typeof payload.date === 'string' ? payload.date : entry.key.slice(WORK_PREFIX.length);
    const log = asObject(store.get('work_log'));
    let replaced = false;
    if (latest && result.applied === false && result.data !== null && result.data !== undefined) {
      const day = asObject(result.data);
      log[date] = {
        updatedAt: result.modifiedAt ?? Date.now(),
        minutes: day.minutes,
        billing: day.billing,
        revision: result.revision,
        modifiedAt: result.modifiedAt,
      };
      replaced = true;
    } else if (isObject(log[date])) {
      const day: JsonObject = { ...(log[date] as JsonObject) };
      if (isKnownRevision(result.revision)) day.revision = result.revision;
      if (latest && result.modifiedAt !== undefined) day.modifiedAt = result.modifiedAt;
      log[date] = day;
    }
    store.set('work_log', log);
    const conflicts = store.get(workConflictsKey(account));
    store.set(workConflictsKey(account), Array.isArray(conflicts) ? conflicts.filter((d) => d !== date) : []);
    return replaced;
  }

  return false;
}

// ---------------------------------------------------------------------------------------------
// Queueing

/** Puts a change into the owner's outbox, runs the outbox and reports whether the change left it. */
export async function queueChange(key: string, payload: unknown): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return { ok: false, signedOut: true };
  const outbox = accountOutbox(localStore, owner);
  outbox.put(key, payload);
  await flushOutbox();
  if (outbox.entries().some((entry) => entry.key === key)) {
    const pending: QueueResult<null> = { ok: false, error: { ...PENDING_SYNC_ERROR } };
    if (!hasToken()) pending.signedOut = true;
    return pending;
  }
  return { ok: true, data: null };
}

function queuedBase(owner: string, key: string): unknown {
  const queued = accountOutbox(localStore, owner)
    .entries()
    .find((entry) => entry.key === key);
  return queued ? asObject(queued.payload).baseRevision : undefined;
}

/** Queues the stored settings for the service. */
export function queueSettings(params: SalaryParams): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return Promise.resolve({ ok: false, signedOut: true });
  let base = queuedBase(owner, SETTINGS_KEY);
  if (!isKnownRevision(base)) base = localStore.get(settingsRevisionKey(owner));
  const payload: OutboxPayload = isKnownRevision(base) ? { settings: params, baseRevision: base } : { settings: params };
  return queueChange(SETTINGS_KEY, payload);
}

/** Queues one stored day of the work log for the service. */
export function queueWorkLogDay(
  date: string,
  minutes: number,
  billing: BillingSnapshot | undefined,
): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return Promise.resolve({ ok: false, signedOut: true });
  const day = asObject(asObject(localStore.get('work_log'))[date]);
  const modifiedAt =
    typeof day.modifiedAt === 'number'
      ? day.modifiedAt
      : typeof day.updatedAt === 'number'
        ? day.updatedAt
        : Date.now();
  let base = queuedBase(owner, WORK_PREFIX + date);
  if (!isKnownRevision(base) || base === 'none') base = day.revision;
  const baseRevision: Revision = isKnownRevision(base) ? base : 'none';
  const payload: OutboxPayload = { date, minutes, billing, modifiedAt, baseRevision };
  return queueChange(WORK_PREFIX + date, payload);
}

function newClientId(): string {
  const digits = Math.random().toString(36).split('.')[1] ?? '';
  return `wish_${Date.now()}_${digits}`;
}

/** Queues a new wish; once it has left the outbox, `data.id` holds the service's id. */
export async function queueWishCreate(
  name: string,
  price: number,
  clientId?: string | number | null,
): Promise<QueueResult<{ id: unknown } | null>> {
  const id = clientId === undefined || clientId === null || clientId === '' ? newClientId() : String(clientId);
  const owner = currentOwner();
  const result = await queueChange(WISH_CREATE_PREFIX + id, { name, price, clientId: id });
  if (!result.ok) return result;
  return { ok: true, data: { id: asObject(localStore.get(wishIdsKey(owner)))[id] } };
}

export function queueWishUpdate(id: string | number, patch: unknown): Promise<QueueResult<null>> {
  return queueChange(WISH_UPDATE_PREFIX + id, { id, patch });
}

export function queueWishDelete(id: string | number): Promise<QueueResult<null>> {
  return queueChange(WISH_DELETE_PREFIX + id, { id });
}

// ---------------------------------------------------------------------------------------------
// Cloud reads

/**
 * The service's settings, unless the local settings or the owner changed during the read. Data
 * that are neither empty nor a settings record are refused, and their revision is not kept.
 */
export async function fetchCloudSettings(): Promise<QueueResult> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const owner = currentOwner();
  const before = JSON.stringify(localStore.get('salary_params'));
  const result = await dataApi.getSettings();
  if (JSON.stringify(localStore.get('salary_params')) !== before) return { ok: false, error: { ...LOCAL_CHANGED_ERROR } };
  if (currentOwner() !== owner) return { ok: false, error: { ...STALE_OWNER_ERROR } };
  if (result.error) return { ok: false, error: result.error };
  if (!isEmptySettings(result.data) && !isSettingsRecord(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  if (owner !== '' && isKnownRevision(result.revision)) localStore.set(settingsRevisionKey(owner), result.revision);
  return { ok: true, data: result.data };
}

/** The service's days of the month (date key to day, each still to be checked); anything but an object is refused. */
export async function fetchCloudWorkLog(year: number, month: number): Promise<QueueResult<JsonObject>> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const result = await dataApi.getWorkLog(year, month);
  if (result.error) return { ok: false, error: result.error };
  if (result.data === null || result.data === undefined) return { ok: true, data: {} };
  if (!isObject(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  return { ok: true, data: result.data };
}

/** The service's wish list; anything but a list of wish records is refused as a whole. */
export async function fetchCloudWishes(): Promise<QueueResult<unknown[]>> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const result = await dataApi.getWishes();
  if (result.error) return { ok: false, error: result.error };
  if (result.data === null || result.data === undefined) return { ok: true, data: [] };
  if (!isWishList(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  return { ok: true, data: result.data };
}

/** The local-storage item parsed as JSON; a missing or empty item, or any error, gives the fallback. */
export function readJson(key: string, fallback: unknown): unknown {
  try {
    const text = localStorage.getItem(key);
    if (text === null || text === '') return fallback;
    return JSON.parse(text) as unknown;
  } catch {
    return fallback;
  }
}

// ---------------------------------------------------------------------------------------------
// The change guard and the pull

export interface ChangeGuard {
  /** True while the local records still match the last checkpoint. */
  unchanged(): boolean;
  /** Takes the current local records as the new reference. */
  checkpoint(): void;
}

function withoutSyncStamps(log: unknown): unknown {
  if (!isObject(log)) return log;
  const out: JsonObject = {};
  for (const [date, day] of Object.entries(log)) {
    if (isObject(day)) {
      const { revision: _revision, modifiedAt: _modifiedAt, ...rest } = day;
      out[date] = rest;
    } else {
      out[date] = day;
    }
  }
  return out;
}

function fingerprint(store: KeyValueStore): string {
  return JSON.stringify([
    store.get(DATA_OWNER_KEY) ?? null,
    store.get('salary_params') ?? null,
    withoutSyncStamps(store.get('work_log') ?? {}),
    store.get('wishlist') ?? null,
  ]);
}

/** Saves a fingerprint of the local records (owner, settings, work log, wish list). */
export function createChangeGuard(store: KeyValueStore): ChangeGuard {
  let saved = fingerprint(store);
  return {
    unchanged: () => fingerprint(store) === saved,
    checkpoint: () => {
      saved = fingerprint(store);
    },
  };
}

/**
 * After a successful session check: makes the account the data owner, empties its outbox and
 * merges the service's settings, this month's work log and the wish list into the local records.
 */
export async function pullAfterSessionCheck(accountId?: unknown): Promise<{ ok: boolean }> {
  if (!hasToken()) return { ok: false };
  const target = accountId === undefined || accountId === null ? '' : String(accountId);
  const previous = currentOwner();
  const takesOver = previous !== '' && target !== '' && previous !== target;
  if (target === '') return { ok: false };

  switchDataOwner(localStore, target);
  await flushOutbox();
  const outbox = accountOutbox(localStore, target);
  const outboxEmpty = () => outbox.entries().length === 0;
  if (currentOwner() !== target || !outboxEmpty()) return { ok: false };

  const now = new Date();
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  const guard = createChangeGuard(localStore);

  const [settings, workLog, wishes] = await Promise.all([
    fetchCloudSettings(),
    fetchCloudWorkLog(year, month),
    fetchCloudWishes(),
  ]);
  if (currentOwner() !== target || !guard.unchanged() || !outboxEmpty()) return { ok: false };

  const localLog = asObject(readJson('work_log', {}));

  if (settings.ok && isObject(settings.data) && Object.keys(settings.data).length > 0) {
    localStore.set('salary_params', settings.data);
    guard.checkpoint();
  }

  let daysRefused = false;
  if (workLog.ok) {
    const cloudLog = asObject(workLog.data);
    // A day the service answered that is not a day record leaves the local day of that date as
    // it is; that date is not sent either, since the service holds a day for it.
    const merged: JsonObject = { ...localLog };
    for (const [date, day] of Object.entries(cloudLog)) {
      if (isValidDateKey(date) && isWorkLogEntry(day)) merged[date] = day;
      else daysRefused = true;
    }
    if (!takesOver) {
      const monthPrefix = `${String(year).padStart(4, '0')}-${twoDigits(month)}-`;
      const stillOurs = () => currentOwner() === target && guard.unchanged();
      for (const [date, day] of Object.entries(localLog)) {
        if (!date.startsWith(monthPrefix) || hasKey(cloudLog, date)) continue;
        // A damaged day or key is kept locally as it is, but never sent: the service would refuse it for good.
        if (!isValidDateKey(date) || !isWorkLogEntry(day)) continue;
        if (!stillOurs()) return { ok: false };
        const record = asObject(day);
        const minutes = typeof record.minutes === 'number' ? record.minutes : 0;
        await queueWorkLogDay(date, minutes, record.billing as BillingSnapshot | undefined);
        if (!stillOurs()) return { ok: false };
        const stored = asObject(asObject(localStore.get('work_log'))[date]);
        if (isKnownRevision(stored.revision) && isObject(merged[date])) {
          merged[date] = { ...(merged[date] as JsonObject), revision: stored.revision };
        }
      }
    }
    if (!guard.unchanged() || !outboxEmpty()) return { ok: false };
    localStore.set('work_log', merged);
    guard.checkpoint();
  }

  if (wishes.ok) {
    const list = Array.isArray(wishes.data) ? wishes.data : [];
    if (!guard.unchanged() || !outboxEmpty()) return { ok: false };
    localStore.set('wishlist', list);
  }

  return { ok: settings.ok && workLog.ok && !daysRefused && wishes.ok };
}

/** Hides the sync-status line. */
export function clearSyncStatus(): void {
  syncStatus.set('');
}

