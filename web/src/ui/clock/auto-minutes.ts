// The automatic samples of today's worked minutes, written while the home screen is shown.
import { formatDateKey, type DayProgress } from '../../engine';

export type RecordMinutes = (date: Date, minutes: number, automatic: boolean) => unknown;

/**
 * Gives the screen's `recordAutoMinutes`: one sample per change of the whole worked minutes
 * (and one at the first refresh of a showing that finds work done), only while working or
 * after work. A new day always gets its first sample, even with the same minutes.
 */
export function createRecordAutoMinutes(record: RecordMinutes): (progress: DayProgress, now: Date) => void {
  let lastKey: string | null = null;
  let lastMinutes = -1;
  return (progress, now) => {
    if (progress.state !== 'working' && progress.state !== 'after') return;
    if (!(progress.workedMinutes > 0)) return;
    const minutes = Math.round(progress.workedMinutes);
    const key = formatDateKey(now);
    if (key === lastKey && minutes === lastMinutes) return;
    lastKey = key;
    lastMinutes = minutes;
    record(now, minutes, true);
  };
}
