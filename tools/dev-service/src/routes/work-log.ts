// The account's work-log days: a month (or every day) at once, and one day written at a time;
// a change based on a day's kept version replaces it; of two made apart, the most recent
// modification is kept.
import { badRequest, bodyObject, isObject, ok } from '../http';
import type { Json } from '../http';
import type { DayRecord } from '../state';
import { replacesKept, writeTime } from './route';
import type { Route, ServiceContext } from './route';

const DATE_KEY_RULE = /^([0-9]{4})-([0-9]{2})-([0-9]{2})$/;
const MINUTES_PER_DAY = 24 * 60;

function isDateKey(text: string): boolean {
  const m = DATE_KEY_RULE.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

/** A stored day as the client gets it. */
export function dayView(day: DayRecord): Json {
  const view: Json = { minutes: day.minutes, updatedAt: day.updatedAt };
  if (day.billing !== undefined) view.billing = day.billing;
  view.revision = day.revision;
  view.modifiedAt = day.modifiedAt;
  return view;
}

export function workLogRoutes({ state }: ServiceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/work-log',
      handle({ url }, account) {
        const all = url.searchParams.get('all') === '1';
        const year = Number(url.searchParams.get('year'));
        const month = Number(url.searchParams.get('month'));
        if (!all && (!Number.isInteger(year) || !Number.isInteger(month) || month < 1 || month > 12)) {
          throw badRequest('INVALID_MONTH', '月份不正确');
        }
        const prefix = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-`;
        const days: Json = {};
        for (const [date, day] of Object.entries(account.workLog).sort(([a], [b]) => a.localeCompare(b))) {
          if (all || date.startsWith(prefix)) days[date] = dayView(day);
        }
        return ok(days);
      },
    },
    {
      method: 'PUT',
      path: /^\/api\/work-log\/([^/]+)$/,
      handle({ params, body, now }, account) {
        const date = decodeURIComponent(params[0]);
        if (!isDateKey(date)) throw badRequest('INVALID_DATE', '日期不正确');
        const b = bodyObject(body);
        const minutes = b.minutes;
        if (typeof minutes !== 'number' || !Number.isFinite(minutes) || minutes < 0 || minutes > MINUTES_PER_DAY) {
          throw badRequest('INVALID_MINUTES', '工作时长不正确');
        }
        if (b.billing !== undefined && b.billing !== null && !isObject(b.billing)) {
          throw badRequest('INVALID_BILLING', '计薪信息不正确');
        }
        const modifiedAt = writeTime(b.modifiedAt, now);
        const kept = account.workLog[date];
        if (kept && !replacesKept(kept, b.baseRevision, modifiedAt)) {
          const data: Json = { minutes: kept.minutes };
          if (kept.billing !== undefined) data.billing = kept.billing;
          return ok(data, { revision: kept.revision, modifiedAt: kept.modifiedAt, applied: false });
        }
        const day: DayRecord = { minutes, updatedAt: modifiedAt, revision: state.revision(), modifiedAt };
        if (isObject(b.billing)) day.billing = b.billing;
        account.workLog[date] = day;
        state.save();
        return ok(null, { revision: day.revision, modifiedAt: day.modifiedAt, applied: true });
      },
    },
  ];
}
