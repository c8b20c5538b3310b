// The ledger's helpers: the display order and total of its extra-income records, the record a new
// entry makes, and the label and month layout of the date picker.
import { isDateKeyShape, type ExtraIncomeItem } from '../../engine';

/** Latest date first (date keys compared as text); records of one date keep their stored order. */
export function sortLedger(items: readonly ExtraIncomeItem[] | undefined): ExtraIncomeItem[] {
  return [...(items ?? [])].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

/** Where a record of the date goes in a list in display order: after every record of that date or later. */
function placeOf(order: readonly ExtraIncomeItem[], date: string): number {
  let low = 0;
  let high = order.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (order[middle].date < date) high = middle;
    else low = middle + 1;
  }
  return low;
}

function extends_(items: readonly ExtraIncomeItem[], earlier: readonly ExtraIncomeItem[]): boolean {
  if (items.length < earlier.length) return false;
  for (let i = 0; i < earlier.length; i++) if (items[i] !== earlier[i]) return false;
  return true;
}

/** Most records appended at once that take their places one by one; more are sorted with the rest. */
const PLACED_ONE_BY_ONE = 8;

/**
 * The display order of a ledger as it changes (`sortLedger`'s): a few records appended to the
 * list ordered last take their places in that order, so an add on 10,000 records sorts none of
 * them again; the first list, and any other change, is sorted afresh.
 */
export function createLedgerOrder(): (items: readonly ExtraIncomeItem[] | undefined) => ExtraIncomeItem[] {
  let last: readonly ExtraIncomeItem[] = [];
  let lastOrder: ExtraIncomeItem[] = [];
  return (items = []) => {
    let order: ExtraIncomeItem[];
    if (last.length > 0 && items.length - last.length <= PLACED_ONE_BY_ONE && extends_(items, last)) {
      order = [...lastOrder];
      // Appended last, a record follows the stored records of its date.
      for (let i = last.length; i < items.length; i++) order.splice(placeOf(order, items[i].date), 0, items[i]);
    } else {
      order = sortLedger(items);
    }
    last = items;
    lastOrder = order;
    return order;
  };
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
