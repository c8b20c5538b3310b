// Queueing: each local change goes into the owner's outbox, and a run of the outbox starts at once.
import { asRecord, type BillingSnapshot, type SalaryParams } from '../engine';
import { syncRecords, syncStorage } from './context';
import { isKnownRevision, type Revision } from './api';
import {
  SETTINGS_KEY,
  WISH_CREATE_PREFIX,
  WISH_DELETE_PREFIX,
  WISH_UPDATE_PREFIX,
  WORK_PREFIX,
  accountOutbox,
  type OutboxPayload,
  type SyncEntry,
} from './entries';
import type { Outbox } from './outbox';
import { currentOwner, settingsRevisionKey, wishIdsKey } from './owner';
import { flushOutbox } from './run';
import { PENDING_SYNC_ERROR, type QueueResult } from './status';
import { hasToken } from './token';

const SIGNED_OUT: QueueResult<null> = Object.freeze({ ok: false, signedOut: true });

/**
 * Puts the change, made of the change of its key already queued (if any), into the outbox, runs the
 * outbox and reports whether the change left it.
 */
async function queueInto(
  outbox: Outbox<SyncEntry>,
  key: string,
  payloadFrom: (queued: SyncEntry | undefined) => OutboxPayload,
): Promise<QueueResult<null>> {
  outbox.putAfter(key, payloadFrom);
  await flushOutbox();
  if (outbox.holds(key)) {
    const pending: QueueResult<null> = { ok: false, error: { ...PENDING_SYNC_ERROR } };
    if (!hasToken()) pending.signedOut = true;
    return pending;
  }
  return { ok: true, data: null };
}

/** Puts a change into the owner's outbox, runs the outbox and reports whether the change left it. */
export function queueChange(key: string, payload: OutboxPayload): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return Promise.resolve({ ...SIGNED_OUT });
  return queueInto(accountOutbox(owner), key, () => payload);
}

/** The base revision of the queued change, if any. */
function queuedBase(queued: SyncEntry | undefined): unknown {
  return queued?.kind === 'settings' || queued?.kind === 'work' ? queued.baseRevision : undefined;
}

/** Queues the stored settings for the service. */
export function queueSettings(params: SalaryParams): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return Promise.resolve({ ...SIGNED_OUT });
  return queueInto(accountOutbox(owner), SETTINGS_KEY, (queued) => {
    let base = queuedBase(queued);
    if (!isKnownRevision(base)) base = syncStorage().get(settingsRevisionKey(owner));
    return isKnownRevision(base) ? { settings: params, baseRevision: base } : { settings: params };
  });
}

/** Queues one stored day of the work log for the service. */
export function queueWorkLogDay(
  date: string,
  minutes: number,
  billing: BillingSnapshot | undefined,
): Promise<QueueResult<null>> {
  const owner = currentOwner();
  if (owner === '') return Promise.resolve({ ...SIGNED_OUT });
  const day = asRecord(asRecord(syncRecords().stored('workLog'))[date]);
  const modifiedAt =
    typeof day.modifiedAt === 'number'
      ? day.modifiedAt
      : typeof day.updatedAt === 'number'
        ? day.updatedAt
        : Date.now();
  return queueInto(accountOutbox(owner), WORK_PREFIX + date, (queued) => {
    let base = queuedBase(queued);
    if (!isKnownRevision(base) || base === 'none') base = day.revision;
    const baseRevision: Revision = isKnownRevision(base) ? base : 'none';
    return { date, minutes, billing, modifiedAt, baseRevision };
  });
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
  return { ok: true, data: { id: asRecord(syncStorage().get(wishIdsKey(owner)))[id] } };
}

export function queueWishUpdate(id: string | number, patch: unknown): Promise<QueueResult<null>> {
  return queueChange(WISH_UPDATE_PREFIX + id, { id, patch });
}

export function queueWishDelete(id: string | number): Promise<QueueResult<null>> {
  return queueChange(WISH_DELETE_PREFIX + id, { id });
}
