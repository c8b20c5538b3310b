import { describe, expect, it } from 'vitest';
import * as engine from '../../../src/engine';

describe('engine entry point', () => {
  it('exports every public function and table', () => {
    const names = [
      'DEFAULT_PARAMS', 'WORK_DAYS_PER_MONTH', 'JOB_TYPES', 'getJobPreset',
      'formatDateKey', 'HOLIDAY_CALENDAR', 'STATUTORY_HOLIDAYS', 'getHolidayTable', 'isOfficialHoliday',
      'isMakeupWorkday', 'getCalendarDayType', 'getPayDayKind',
      'getDailyWorkMinutes', 'getLunchMinutes', 'getMonthlyIncome', 'getHourlyRate',
      'getMinuteRate', 'toNonNegative', 'getOvertimeHourlyRate', 'isOnOrAfterJoinDate', 'resolveClockTime',
      'secondsExcludingLunch', 'computeDayProgress', 'applyManualRecord', 'computeDayProgressByMinute',
      'computeDayProgressPrecise', 'getSecondsUntilWorkEnd', 'getSecondsUntilWorkStart',
      'buildWorkLogEntry', 'getBillableMinutes', 'getRecordAmount', 'getDaysUntilPayday', 'getMonthSummary',
      'formatMoney', 'getMonthWorkStats',
      'getWorkerState', 'getSlogan',
      'WEEKDAY_LABELS', 'makeDateKey', 'getCalendarDayLabel', 'buildCalendarCell', 'buildMonthGrid', 'formatDuration',
    ];
    const missing = names.filter((name) => (engine as Record<string, unknown>)[name] === undefined);
    expect(missing).toEqual([]);
  });
});
