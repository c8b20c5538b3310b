import { describe, expect, it } from 'vitest';
import type { SalaryParams, Settings } from '../../../../src/engine';
import type { FishingState } from '../../../../src/store';
import { computeBalance } from '../../../../src/ui/balance/balance';
import { settingsOf } from '../../settings-of';

const settings = (over: Partial<SalaryParams> = {}): Settings => settingsOf({ monthlySalary: 8700, ...over });

/** Tuesday 10 March 2026, 11:00, and the same morning's 10:00. */
const NOW = new Date(2026, 2, 10, 11);
const TEN = new Date(2026, 2, 10, 10).getTime();

describe('month balance', () => {
  it('counts today up to the slacking start while slacking is on', () => {
    const slacking = computeBalance(settings(), {}, { isFishing: true, startAt: TEN }, NOW);
    const off = computeBalance(settings(), {}, { isFishing: false, startAt: 0 }, NOW);
    expect(slacking.earnedToday).toBe('50.00');
    expect(off.earnedToday).toBe('100.00');
  });

  it.each<[string, unknown]>([
    ['slacking as text', { isFishing: 'yes', startAt: TEN }],
    ['slacking as 1', { isFishing: 1, startAt: TEN }],
  ])('reads a damaged slacking state as the home screen does: %s is off', (_name, state) => {
    const damaged = computeBalance(settings(), {}, state as FishingState, NOW);
    expect(damaged.earnedToday).toBe(computeBalance(settings(), {}, { isFishing: false, startAt: 0 }, NOW).earnedToday);
  });

  it.each([
    ['double', '双休'],
    ['single', '单休'],
    ['alt', '大小周'],
    ['constructor', '双休'],
  ] as const)('names the rest pattern %s as %s', (scheduleType, name) => {
    expect(computeBalance(settings({ scheduleType: scheduleType as SalaryParams['scheduleType'] }), {}, { isFishing: false, startAt: 0 }, NOW).restPatternLabel).toBe(name);
  });
});
