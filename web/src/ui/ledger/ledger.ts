// The ledger's helpers: the display order and total of its extra-income records, the record a new
// entry makes, and the label and month layout of the date picker.
import { isDateKeyShape, type ExtraIncomeItem } from '../../engine';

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
export function makeExtraIncomeItem(amount: number, note: string, date: string, nowMs = Date.now()): ExtraIncomeItem {
  return { id: String(nowMs), amount, note: note === '' ? '提成/绩效' : note, date };
}

/** "选择日期" when empty, 2025-03-08 as 2025年03月08日 (zeros kept), anything else unchanged. */
export function pickerLabel(value: string): string {
  if (value === '') return '选择日期';
  if (!isDateKeyShape(value)) return value;
  return `${value.slice(0, 4)}年${value.slice(5, 7)}月${value.slice(8, 10)}日`;
}

/** Weekday of the first of a month, Sunday 0 to Saturday 6: the empty cells before day 1. */
export function firstWeekdayOfMonth(year: number, month: number): number {
  return new Date(year, month - 1, 1).getDay();
}
