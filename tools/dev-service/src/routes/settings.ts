// The account's settings record: a change based on the kept version replaces it; of two
// changes made apart, the most recent modification is kept.
import { badRequest, bodyObject, isObject, ok } from '../http';
import { replacesKept, writeTime } from './route';
import type { Route, ServiceContext } from './route';

export function settingsRoutes({ state }: ServiceContext): Route[] {
  return [
    {
      method: 'GET',
      path: '/api/settings',
      handle(_call, account) {
        const s = account.settings;
        return s ? ok(s.data, { revision: s.revision, modifiedAt: s.modifiedAt }) : ok(null);
      },
    },
    {
      method: 'PUT',
      path: '/api/settings',
      handle({ body, now }, account) {
        const b = bodyObject(body);
        if (!isObject(b.settings)) throw badRequest('INVALID_SETTINGS', '设置格式不正确');
        const modifiedAt = writeTime(b.modifiedAt, now);
        const kept = account.settings;
        if (kept && !replacesKept(kept, b.baseRevision, modifiedAt)) {
          return ok(kept.data, { revision: kept.revision, modifiedAt: kept.modifiedAt, applied: false });
        }
        account.settings = { data: b.settings, revision: state.revision(), modifiedAt };
        state.save();
        return ok(account.settings.data, {
          revision: account.settings.revision,
          modifiedAt: account.settings.modifiedAt,
          applied: true,
        });
      },
    },
  ];
}
