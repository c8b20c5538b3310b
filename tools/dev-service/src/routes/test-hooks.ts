// The test routes (/__test/...) and the fault switches they set, which make the API slow or
// failing. Only on when the service is started for tests.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { bearer, bodyObject, parseJsonBody, send } from '../http';
import type { Json } from '../http';
import type { ServiceState } from '../state';

/** Switches that make the service slow or failing; set through POST /__test/faults. */
export interface Faults {
  /** Every API answer waits this long. */
  delayMs: number;
  /** The next N API requests fail with `failStatus`, untouched. */
  failNext: number;
  failStatus: number;
  /** Requests with this token (or with any token when true) are answered 401. */
  rejectToken: string | boolean;
  /** The next N API requests lose their connection without an answer. */
  dropNext: number;
}

const NO_FAULTS: Faults = { delayMs: 0, failNext: 0, failStatus: 500, rejectToken: false, dropNext: 0 };

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export class TestHooks {
  private faults: Faults = { ...NO_FAULTS };

  constructor(private readonly state: ServiceState) {}

  /** The answer of a test route, or null when there is no such route. */
  answer(method: string, url: URL, rawBody: string): { status: number; body: Json } | null {
    const path = url.pathname;
    const state = this.state;
    if (method === 'GET' && path === '/__test/health') return { status: 200, body: { code: 'OK', status: 'ok' } };
    if (method === 'GET' && path === '/__test/last-code') {
      const phone = url.searchParams.get('phone') ?? '';
      const purpose = url.searchParams.get('purpose') === 'delete' ? 'delete' : 'login';
      const code = state.lastCode(phone, purpose);
      return code === null ? { status: 404, body: { code: 'NOT_FOUND', message: 'no code' } } : { status: 200, body: { code } };
    }
    if (method === 'POST' && path === '/__test/forget-sms-sends') {
      state.forgetSmsSends();
      return { status: 200, body: { code: 'OK' } };
    }
    if (method === 'POST' && path === '/__test/reset') {
      state.reset();
      this.faults = { ...NO_FAULTS };
      return { status: 200, body: { code: 'OK' } };
    }
    if (method === 'POST' && path === '/__test/faults') {
      const b = bodyObject(parseJsonBody(rawBody) ?? {});
      const next = { ...this.faults };
      const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
      if ('delayMs' in b) next.delayMs = count(b.delayMs);
      if ('failNext' in b) next.failNext = count(b.failNext);
      if ('failStatus' in b) next.failStatus = count(b.failStatus) >= 100 && count(b.failStatus) <= 599 ? count(b.failStatus) : 500;
      if ('rejectToken' in b) next.rejectToken = typeof b.rejectToken === 'string' || b.rejectToken === true ? b.rejectToken : false;
      if ('dropNext' in b) next.dropNext = count(b.dropNext);
      this.faults = next;
      return { status: 200, body: { code: 'OK', faults: { ...this.faults, rejectToken: this.faults.rejectToken !== false } } };
    }
    return null;
  }

  /**
   * Applies the switches to an API request before it is handled: drops its connection, fails
   * it, or refuses its token. True when the request was dealt with so.
   */
  async intercept(req: IncomingMessage, res: ServerResponse): Promise<boolean> {
    const faults = this.faults;
    if (faults.dropNext > 0) {
      faults.dropNext -= 1;
      req.socket.destroy();
      return true;
    }
    if (faults.failNext > 0) {
      faults.failNext -= 1;
      if (faults.delayMs > 0) await sleep(faults.delayMs);
      send(req, res, faults.failStatus, { code: 'SERVICE_UNAVAILABLE', message: '服务暂时不可用，请稍后重试' });
      return true;
    }
    const token = bearer(req);
    if (token !== '' && (faults.rejectToken === true || faults.rejectToken === token)) {
      if (faults.delayMs > 0) await sleep(faults.delayMs);
      send(req, res, 401, { code: 'UNAUTHORIZED', message: '登录已过期，请重新登录' });
      return true;
    }
    return false;
  }

  /** The delay every API answer gets. */
  async delay(): Promise<void> {
    if (this.faults.delayMs > 0) await sleep(this.faults.delayMs);
  }
}
