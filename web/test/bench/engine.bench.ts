// Time per call of the 80 ms earnings tick and of the once-a-second month summary, the summary
// also over a full month of entries and beside 10,000 extra-income records (the most allowed).
import { bench, describe } from 'vitest';
import { buildWorkLogEntry } from '../../src/engine/records';
import type { WorkLog } from '../../src/engine/types';
import { computeDayProgressPrecise } from '../../src/engine/progress';
import { getMonthSummary } from '../../src/engine/records';
import { createDefaultParams } from '../../src/engine/settings';
import { toSettings } from '../../src/store/validate';

// The settings as the screens hold them: converted once, when they are published.
const params = { ...createDefaultParams(), monthlySalary: 10000, isOvertime: true };
const settings = toSettings(params);
const now = new Date(2026, 2, 31, 19, 30, 12, 345);

// A recorded month: every day before today, alternating typed and sampled entries.
const workLog: WorkLog = {};
for (let day = 1; day < now.getDate(); day += 1) {
  const date = new Date(2026, 2, day, 12);
  const key = `2026-03-${String(day).padStart(2, '0')}`;
  const entry = buildWorkLogEntry(settings, date, 420 + (day % 5) * 30, undefined, date.getTime());
  workLog[key] = { ...entry, billing: { ...entry.billing!, manual: day % 2 === 0 } };
}
const slackingStart = new Date(2026, 2, 31, 19, 0).getTime();

// A full month: an entry for every day of March, today's included.
const fullMonth: WorkLog = { ...workLog };
{
  const entry = buildWorkLogEntry(settings, now, 600, undefined, now.getTime());
  fullMonth['2026-03-31'] = { ...entry, billing: { ...entry.billing!, manual: false } };
}

// 10,000 extra-income records over ten years, a few of them in the current month.
const withExtraIncome = toSettings({
  ...params,
  extraIncome: Array.from({ length: 10_000 }, (_, i) => ({
    id: String(1_700_000_000_000 + i),
    amount: 50 + (i % 997),
    note: `提成 ${i}`,
    date: new Date(2016, 3, 1 + Math.floor((i * 3650) / 10_000), 12).toISOString().slice(0, 10),
  })),
});

describe('engine', () => {
  bench('computeDayProgressPrecise (defaults, overtime)', () => {
    computeDayProgressPrecise(settings, now, 0, workLog['2026-03-31']);
  });

  bench('computeDayProgressPrecise (slacking freeze)', () => {
    computeDayProgressPrecise(settings, now, slackingStart);
  });

  bench('getMonthSummary (a month of entries)', () => {
    getMonthSummary(settings, now, workLog, 0);
  });

  bench('getMonthSummary (a full month, every day recorded)', () => {
    getMonthSummary(settings, now, fullMonth, 0);
  });

  bench('getMonthSummary (a full month and 10,000 extra-income records)', () => {
    getMonthSummary(withExtraIncome, now, fullMonth, 0);
  });
});
