// Time per call of the 80 ms earnings tick and of the once-a-second month summary.
import { bench, describe } from 'vitest';
import { buildWorkLogEntry, type WorkLog } from '../../src/engine/records';
import { computeDayProgressPrecise } from '../../src/engine/progress';
import { getMonthSummary } from '../../src/engine/records';
import { createDefaultParams } from '../../src/engine/params';

const params = { ...createDefaultParams(), monthlySalary: 10000, isOvertime: true };
const now = new Date(2026, 2, 31, 19, 30, 12, 345);

// A recorded month: every day before today, alternating typed and sampled entries.
const workLog: WorkLog = {};
for (let day = 1; day < now.getDate(); day += 1) {
  const date = new Date(2026, 2, day, 12);
  const key = `2026-03-${String(day).padStart(2, '0')}`;
  const entry = buildWorkLogEntry(params, date, 420 + (day % 5) * 30, undefined, date.getTime());
  workLog[key] = { ...entry, billing: { ...entry.billing!, manual: day % 2 === 0 } };
}
const slackingStart = new Date(2026, 2, 31, 19, 0).getTime();

describe('engine', () => {
  bench('computeDayProgressPrecise (defaults, overtime)', () => {
    computeDayProgressPrecise(params, now, 0, workLog['2026-03-31']);
  });

  bench('computeDayProgressPrecise (slacking freeze)', () => {
    computeDayProgressPrecise(params, now, slackingStart);
  });

  bench('getMonthSummary (a month of entries)', () => {
    getMonthSummary(params, now, workLog, 0);
  });
});
