// The change guard and the pull that follows every successful session check.
import { asRecord, hasOwn, isRecord, pad2, type BillingSnapshot } from '../engine';
import { DATA_OWNER_KEY, isValidDateKey, isWorkLogEntry, jsonText } from '../store';
import { isKnownRevision } from './api';
import { syncRecords, syncStorage, type SyncKey } from './context';
import { fetchCloudSettings, fetchCloudWishes, fetchCloudWorkLog } from './cloud';
import { accountOutbox } from './entries';
import { currentOwner, switchDataOwner } from './owner';
import { queueWorkLogDay } from './queue';
import type { QueueResult } from './status';
import { flushOutbox } from './run';
import { hasToken } from './token';

/** The stored JSON value of the key; absent, empty or unreadable gives the fallback. */
export function readJson(key: SyncKey, fallback: unknown): unknown {
  const value = syncStorage().get(key);
  return value === null ? fallback : value;
}

export interface ChangeGuard {
  /** True while the local records still match the last checkpoint. */
  unchanged(): boolean;
  /** Takes the current local records as the new reference. */
  checkpoint(): void;
}

function withoutSyncStamps(log: unknown): unknown {
  if (!isRecord(log)) return log;
  const out: Record<string, unknown> = {};
  for (const [date, day] of Object.entries(log)) {
    if (isRecord(day)) {
      const { revision: _revision, modifiedAt: _modifiedAt, ...rest } = day;
      out[date] = rest;
    } else {
      out[date] = day;
    }
  }
  return out;
}

function fingerprint(): string {
  const records = syncRecords();
  return jsonText([
    syncStorage().get(DATA_OWNER_KEY) ?? null,
    records.stored('settings') ?? null,
    withoutSyncStamps(records.stored('workLog') ?? {}),
    records.stored('wishes') ?? null,
  ]) as string;
}

/** Saves a fingerprint of the local records (owner, settings, work log, wish list). */
export function createChangeGuard(): ChangeGuard {
  let saved = fingerprint();
  return {
    unchanged: () => fingerprint() === saved,
    checkpoint: () => {
      saved = fingerprint();
    },
  };
}

/**
 * After a successful session check: makes the account the data owner, empties its outbox and
 * merges the service's settings, this month's work log and the wish list into the local records.
 */
export async function pullAfterSessionCheck(accountId?: unknown): Promise<QueueResult> {
  if (!hasToken()) return { ok: false };
  const target = accountId === undefined || accountId === null ? '' : String(accountId);
  const previous = currentOwner();
  const takesOver = previous !== '' && target !== '' && previous !== target;
  if (target === '') return { ok: false };

  switchDataOwner(target);
  await flushOutbox();
  const outbox = accountOutbox(target);
  const outboxEmpty = () => outbox.entries().length === 0;
  if (currentOwner() !== target || !outboxEmpty()) return { ok: false };

  const now = new Date();
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  const guard = createChangeGuard();

  const [settings, workLog, wishes] = await Promise.all([
    fetchCloudSettings(),
    fetchCloudWorkLog(year, month),
    fetchCloudWishes(),
  ]);
  if (currentOwner() !== target || !guard.unchanged() || !outboxEmpty()) return { ok: false };

  const records = syncRecords();
  if (settings.ok && isRecord(settings.data) && Object.keys(settings.data).length > 0) {
    records.replaceSettings(settings.data);
    guard.checkpoint();
  }

  let daysRefused = false;
  if (workLog.ok) {
    const cloudLog = asRecord(workLog.data);
    // The local days as they are now; the service's days go over them when the log is written.
    const localLog = { ...asRecord(records.stored('workLog')) };
    if (!takesOver) {
      const monthPrefix = `${String(year).padStart(4, '0')}-${pad2(month)}-`;
      const stillOurs = () => currentOwner() === target && guard.unchanged();
      for (const [date, day] of Object.entries(localLog)) {
        if (!date.startsWith(monthPrefix) || hasOwn(cloudLog, date)) continue;
        // A damaged day or key is kept locally as it is, but never sent: the service would refuse it for good.
        if (!isValidDateKey(date) || !isWorkLogEntry(day)) continue;
        if (!stillOurs()) return { ok: false };
        const record = asRecord(day);
        const minutes = typeof record.minutes === 'number' ? record.minutes : 0;
        await queueWorkLogDay(date, minutes, record.billing as BillingSnapshot | undefined);
        if (!stillOurs()) return { ok: false };
        const stored = asRecord(asRecord(records.stored('workLog'))[date]);
        if (isKnownRevision(stored.revision)) localLog[date] = { ...record, revision: stored.revision };
      }
    }
    if (!guard.unchanged() || !outboxEmpty()) return { ok: false };
    // A day the service answered that is not a day record leaves the local day of that date as
    // it is; that date is not sent either, since the service holds a day for it.
    daysRefused = records.mergeDays(localLog, cloudLog) > 0;
    guard.checkpoint();
  }

  if (wishes.ok) {
    const list = Array.isArray(wishes.data) ? wishes.data : [];
    if (!guard.unchanged() || !outboxEmpty()) return { ok: false };
    records.replaceWishes(list);
  }

  return { ok: settings.ok && workLog.ok && !daysRefused && wishes.ok };
}
