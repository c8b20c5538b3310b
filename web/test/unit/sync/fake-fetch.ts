// A recording stand-in for fetch, for the client's own rules (headers, envelopes, time-outs).
import { vi } from 'vitest';

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

export type Answer = { status: number; body: string } | 'hang' | 'fail' | 'stall-body';

/** Installs a fetch that answers each request with the next answer (the last one repeats). */
export function fakeFetch(...answers: Answer[]): SentRequest[] {
  const sent: SentRequest[] = [];
  let index = 0;
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    sent.push({
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as string | undefined,
    });
    const answer = answers[Math.min(index++, answers.length - 1)];
    const signal = init.signal;
    const aborted = () => new DOMException('The operation was aborted.', 'AbortError');
    if (answer === 'fail') return Promise.reject(new TypeError('fetch failed'));
    if (answer === 'hang') {
      return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(aborted())));
    }
    if (answer === 'stall-body') {
      // The status arrives, the body never does until the request is aborted.
      const body = new ReadableStream({
        start(controller) {
          signal?.addEventListener('abort', () => controller.error(aborted()));
        },
      });
      return Promise.resolve(new Response(body, { status: 200 }));
    }
    return Promise.resolve(new Response(answer.body, { status: answer.status }));
  });
  return sent;
}

export const okAnswer = (data: unknown = null, extra: Record<string, unknown> = {}) => ({
  status: 200,
  body: JSON.stringify({ code: 'OK', message: '', data, ...extra }),
});
