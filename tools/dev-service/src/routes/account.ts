// The signed-in account: its profile and avatar, its export, and its deletion.
import { badRequest, bodyObject, ok } from '../http';
import type { Account, ServiceState } from '../state';
import { CODE_RULE } from './auth';
import type { Route, ServiceContext } from './route';
import { wishView } from './wishes';
import { dayView } from './work-log';

const MAX_AVATAR_BYTES = 1024 * 1024;

export function accountRoutes({ state, profile }: ServiceContext): Route[] {
  return [
    { method: 'GET', path: '/api/me', handle: (_call, account) => ok(profile(account)) },
    {
      method: 'POST',
      path: '/api/account/delete',
      handle({ body, now }, account) {
        const b = bodyObject(body);
        if (b.confirm !== 'DELETE') throw badRequest('CONFIRM_REQUIRED', '请确认注销');
        const code = typeof b.code === 'string' ? b.code : '';
        if (!CODE_RULE.test(code) || !state.takeCode(account.phone, 'delete', code, now)) {
          throw badRequest('INVALID_CODE', '验证码错误或已过期');
        }
        state.deleteAccount(account.id);
        state.save();
        return ok(null);
      },
    },
    {
      method: 'GET',
      path: '/api/account/export',
      handle: ({ now }, account) =>
        ok({
          account: { id: account.id, phone: account.phone, nickname: account.nickname, createdAt: account.createdAt },
          settings: account.settings,
          workLog: Object.fromEntries(Object.entries(account.workLog).map(([d, day]) => [d, dayView(day)])),
          wishes: account.wishes.map(wishView),
          exportedAt: now,
        }),
    },
    {
      method: 'PUT',
      path: '/api/profile',
      handle({ body }, account) {
        const b = bodyObject(body);
        const nickname = typeof b.nickname === 'string' ? b.nickname.trim() : null;
        if (nickname === null || [...nickname].length > 20) throw badRequest('INVALID_NICKNAME', '昵称不正确');
        account.nickname = nickname;
        state.save();
        return ok(profile(account));
      },
    },
    {
      method: 'POST',
      path: '/api/profile/avatar',
      handle({ body }, account) {
        const b = bodyObject(body);
        const m = typeof b.image === 'string' ? /^data:(image\/(?:png|jpeg|webp));base64,([A-Za-z0-9+/=]+)$/.exec(b.image) : null;
        if (!m) throw badRequest('INVALID_IMAGE', '头像格式不正确');
        const bytes = Buffer.from(m[2], 'base64');
        if (bytes.length === 0 || bytes.length > MAX_AVATAR_BYTES) throw badRequest('INVALID_IMAGE', '头像图片过大');
        account.avatar = { mime: m[1], bytes: bytes.toString('base64'), version: (account.avatar?.version ?? 0) + 1 };
        state.save();
        return ok(profile(account));
      },
    },
  ];
}

/** The profile the client is shown; the avatar's address is on the service at `origin`. */
export function profileView(account: Account, origin: string): Record<string, unknown> {
  const avatarUrl = account.avatar ? `${origin}/avatars/${account.id}?v=${account.avatar.version}` : '';
  return { id: account.id, nickname: account.nickname, avatar_url: avatarUrl, phone: account.phone };
}

/** The picture behind a profile's avatar address (`/avatars/<account id>`), or null. */
export function avatarFile(state: ServiceState, path: string): { mime: string; bytes: Buffer } | null {
  const account = state.account(Number(path.slice('/avatars/'.length)));
  if (!account?.avatar) return null;
  return { mime: account.avatar.mime, bytes: Buffer.from(account.avatar.bytes, 'base64') };
}
