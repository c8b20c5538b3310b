// Extra-income records of the ledger: display order, total, and the record a new entry makes.
import type { ExtraIncomeItem } from '../../engine';

/** Latest date first (date keys compared as text); records of one date keep their stored order. */
export function sortLedger(items: readonly ExtraIncomeItem[] | undefined): ExtraIncomeItem[] {
  return [...(items ?? [])].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

/**
 * Keeps a list in the order of `sortLedger` as it changes. That order depends on nothing but the
 * dates and the stored positions, so when the new list begins with the dates of the last one, as
 * an add leaves it, each appended record is put in place by a binary search instead of sorting
 * every record again. Any other change, or a date that is not a text, sorts the whole list.
 */
export function createLedgerOrder(): (items: readonly ExtraIncomeItem[] | undefined) => ExtraIncomeItem[] {
  let dates: string[] = [];
  // Stored positions of the last list, in display order.
  let order: number[] = [];
  return (items) => {
    const list = items ?? [];
    const next: string[] = [];
    // Each insert costs a search and a shift of the positions after it, so a list that grew by
    // more than a few records (or the first list) is sorted instead.
    let kept = dates.length > 0 && list.length >= dates.length && list.length - dates.length <= 16;
    for (let i = 0; i < list.length; i++) {
      const date = list[i].date;
      if (typeof date !== 'string') {
        dates = [];
        order = [];
        return sortLedger(list);
      }
      if (kept && i < dates.length && date !== dates[i]) kept = false;
      next.push(date);
    }
    if (!kept) {
      // A stable sort of the positions, so records of one date keep their stored order.
      order = next.map((_, i) => i).sort((a, b) => (next[a] < next[b] ? 1 : next[a] > next[b] ? -1 : 0));
    } else {
      for (let i = dates.length; i < next.length; i++) {
        // After every record of the same or a later date: the new one is last in stored order.
        let low = 0;
        let high = order.length;
        while (low < high) {
          const mid = (low + high) >>> 1;
          if (next[order[mid]] >= next[i]) low = mid + 1;
          else high = mid;
        }
        order.splice(low, 0, i);
      }
    }
    dates = next;
    return order.map((i) => list[i]);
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
export function makeExtraIncome(amount: number, note: string, date: string, nowMs = Date.now()): ExtraIncomeItem {
  return { id: String(nowMs), amount, note: note === '' ? '提成/绩效' : note, date };
}
