// Extra-income records of the ledger: display order, total, and the record a new entry makes.
import type { ExtraIncomeItem } from '../../engine';

/** Latest date first (date keys compared as text); records of one date keep their stored order. */
export function sortLedger(items: readonly ExtraIncomeItem[] | undefined): ExtraIncomeItem[] {
  return [...(items ?? [])].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

/** Sum of every record's amount, of every month; an amount that is not a number counts 0. */
export function ledgerTotal(items: readonly ExtraIncomeItem[] | undefined): number {
  let total = 0;
  for (const item of items ?? []) {
    const amount = Number(item.amount);
    if (Number.isFinite(amount)) total += amount;
  }
  return total;
}

/** The record a new entry makes: id from the clock, the note as typed or "提成/绩效" when empty. */
export function makeExtraIncome(amount: number, note: string, date: string, nowMs = Date.now()): ExtraIncomeItem {
  return { id: String(nowMs), amount, note: note === '' ? '提成/绩效' : note, date };
}
