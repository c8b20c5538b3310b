// Records the sync layer's tests share: the signed-in account, a day of this month with its
// billing, and the local settings, day and wishes a pull finds on the device.
import { DEFAULT_PARAMS } from '../../../src/engine';

export const A = '10001';
export const DAY = '2026-03-02';
export const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
export const localSettings = { ...DEFAULT_PARAMS, monthlySalary: 9000 };
export const localDay = { minutes: 300, updatedAt: 5, billing, modifiedAt: 5 };
export const localWishes = [{ id: 'c1', name: '书', price: 30, done: false }];
