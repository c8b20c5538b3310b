// The ledger's actions: an extra-income record added or deleted. The records live inside the
// settings, as they are stored and sent, so each action commits the settings; it checks only what
// changed (the new record, and the count against its limit), writes the settings once and queues
// them. Only the ledger screen calls them, so they load with it.
import { get } from 'svelte/store';
import type { ExtraIncomeItem, SalaryParams } from '../engine';
import { commitWith } from './commit';
import { params } from './publish';
import { showAlert, type StoreResult } from './result';
import { EXTRA_INCOME_MESSAGE, MAX_EXTRA_INCOME, validateParams } from './validate';

/** Commits the published settings with the given records, which keep every rule. */
function commitRecords(current: SalaryParams, records: ExtraIncomeItem[]): StoreResult<SalaryParams> {
  return commitWith((service) => service.storeCheckedParams({ ...current, extraIncome: records }));
}

/**
 * Why the record cannot be added to the published settings, as the settings' check of the whole
 * record would say (a record that breaks the record rules, or one past the limit), or null.
 */
export function extraIncomeRefusal(record: ExtraIncomeItem): string | null {
  const current = get(params);
  // The published settings keep every rule, so their other fields and records need no new look:
  // checked with the new record alone, they give the message the whole record would.
  return (
    validateParams({ ...current, extraIncome: [record] }) ??
    ((current.extraIncome ?? []).length >= MAX_EXTRA_INCOME ? EXTRA_INCOME_MESSAGE : null)
  );
}

/**
 * Adds the record after the stored records. A record `extraIncomeRefusal` refuses is refused with
 * its message in an alert, and nothing is stored; a write storage refuses, with the storage's.
 */
export function addExtraIncome(record: ExtraIncomeItem): StoreResult<SalaryParams> {
  const message = extraIncomeRefusal(record);
  if (message !== null) {
    showAlert(message);
    return { ok: false, message };
  }
  const current = get(params);
  return commitRecords(current, [...(current.extraIncome ?? []), record]);
}

/** Deletes every record of the id (compared as text). */
export function deleteExtraIncome(id: string): StoreResult<SalaryParams> {
  const current = get(params);
  return commitRecords(current, (current.extraIncome ?? []).filter((item) => String(item.id) !== id));
}
