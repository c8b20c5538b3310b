// Signing in: SMS codes, sign-in with a code, and signing out of every device.
import { badRequest, bodyObject, HttpError, ok } from '../http';
import type { Purpose } from '../state';
import type { Route, ServiceContext } from './route';

export const PHONE_RULE = /^1[0-9]{10}$/;
export const CODE_RULE = /^[0-9]{6}$/;

export function authRoutes({ state, log, profile }: ServiceContext): Route[] {
  return [
    {
      method: 'POST',
      path: '/api/sms/send',
      public: true,
      handle({ body, now }) {
        const b = bodyObject(body);
        const phone = typeof b.phone === 'string' ? b.phone : '';
        if (!PHONE_RULE.test(phone)) throw badRequest('INVALID_PHONE', '手机号格式不正确');
        const purpose = b.purpose === undefined ? 'login' : b.purpose;
        if (purpose !== 'login' && purpose !== 'delete') throw badRequest('INVALID_PURPOSE', '验证码用途不正确');
        if (purpose === 'delete' && !state.accountByPhone(phone)) {
          throw new HttpError(404, 'ACCOUNT_NOT_FOUND', '该手机号尚未注册');
        }
        const refusal = state.smsRefusal(phone, purpose as Purpose, now);
        if (refusal) {
          const message =
            refusal.reason === 'interval'
              ? `验证码发送过于频繁，请 ${Math.ceil(refusal.waitMs / 1000)} 秒后再试`
              : `验证码发送次数过多，请 ${Math.ceil(refusal.waitMs / 60_000)} 分钟后再试`;
          throw new HttpError(429, 'SMS_TOO_FREQUENT', message);
        }
        const code = state.issueCode(phone, purpose as Purpose, now);
        log(`[sms] ${phone} ${purpose === 'login' ? '登录' : '注销'}验证码 ${code}（5 分钟内有效）`);
        return ok(null);
      },
    },
    {
      method: 'POST',
      path: '/api/login/sms',
      public: true,
      handle({ body, now }) {
        const b = bodyObject(body);
        const phone = typeof b.phone === 'string' ? b.phone : '';
        const code = typeof b.code === 'string' ? b.code : '';
        if (!PHONE_RULE.test(phone)) throw badRequest('INVALID_PHONE', '手机号格式不正确');
        if (!CODE_RULE.test(code) || !state.takeCode(phone, 'login', code, now)) {
          throw badRequest('INVALID_CODE', '验证码错误或已过期');
        }
        const account = state.accountByPhone(phone) ?? state.createAccount(phone, now);
        const token = state.openSession(account);
        state.save();
        return ok({ token, user: profile(account) });
      },
    },
    {
      method: 'POST',
      path: '/api/sessions/revoke',
      handle(_call, account) {
        state.revokeSessions(account.id);
        state.save();
        return ok(null);
      },
    },
  ];
}
