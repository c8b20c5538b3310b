// The request plumbing every route shares: reading and limiting the body, the JSON envelope,
// errors that become answers, CORS, and sending.
import type { IncomingMessage, ServerResponse } from 'node:http';

export type Json = Record<string, unknown>;

/**
 * Largest request body accepted. The largest settings record the app accepts takes about
 * 68.5 MB as the client sends it: 10,000 extra-income records whose ids (128 characters) and
 * notes (1000 characters) JSON may write at six bytes a character (a control character or a
 * lone surrogate becomes an escape such as \u0001), 3660 rest dates and the other fields.
 * An avatar picture as a data URL is far smaller.
 */
export const MAX_BODY_BYTES = 70 * 1024 * 1024;
/** Deepest nesting of arrays and objects in a body; the app's deepest (a settings body) has four. */
export const MAX_BODY_DEPTH = 16;

/** A refusal: answered with its status and the envelope `{code, message}`. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

export const unauthorized = (message = '登录已过期，请重新登录') => new HttpError(401, 'UNAUTHORIZED', message);
export const badRequest = (code: string, message: string) => new HttpError(400, code, message);

export function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The envelope of an accepted request. */
export function ok(data: unknown, extra: Json = {}): Json {
  return { code: 'OK', message: '', data, ...extra };
}

/**
 * Reads the whole body. One over the limit is read to its end all the same (and dropped), so
 * that the client, still sending, gets the refusal instead of a reset connection.
 */
export function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) chunks.length = 0;
      else chunks.push(chunk);
    });
    req.on('end', () => {
      if (size > MAX_BODY_BYTES) reject(new HttpError(413, 'TOO_LARGE', '请求内容过大'));
      else resolve(Buffer.concat(chunks).toString('utf8'));
    });
    req.on('error', reject);
  });
}

/** True when a JSON text nests arrays and objects more than `limit` levels deep. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // a backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x7b || c === 0x5b) {
      if (++depth > limit) return true;
    } else if (c === 0x7d || c === 0x5d) {
      depth--;
    }
  }
  return false;
}

/** The media type of a Content-Type header is application/json (parameters such as charset allowed). */
export function isJsonContentType(header: string | undefined): boolean {
  return typeof header === 'string' && header.split(';')[0].trim().toLowerCase() === 'application/json';
}

/** The request's URL, or null when it cannot be read or a path segment's percent-encoding is broken. */
export function requestUrl(target: string | undefined): URL | null {
  try {
    const url = new URL(target ?? '/', 'http://127.0.0.1');
    for (const segment of url.pathname.split('/')) decodeURIComponent(segment);
    return url;
  } catch {
    return null;
  }
}

/** The body as JSON; undefined when it is empty. */
export function parseJsonBody(text: string): unknown {
  if (text.trim() === '') return undefined;
  // Deeper records are no record of the app, and their copies would overflow the stack.
  if (nestsDeeperThan(text, MAX_BODY_DEPTH)) throw badRequest('TOO_DEEP', '请求内容层级过深');
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw badRequest('BAD_REQUEST', '请求格式不正确');
  }
}

/** The body, which must be a JSON object. */
export function bodyObject(body: unknown): Json {
  if (!isObject(body)) throw badRequest('BAD_REQUEST', '请求格式不正确');
  return body;
}

/** The token of an `Authorization: Bearer` header; empty when there is none. */
export function bearer(req: IncomingMessage): string {
  const header = req.headers.authorization ?? '';
  const m = /^Bearer (.+)$/.exec(header);
  return m ? m[1] : '';
}

/** Origins of the app: the shell's custom scheme and browsers on this machine. */
export function isAllowedOrigin(origin: string): boolean {
  if (origin === 'veltrim://localhost') return true;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:[0-9]{1,5})?$/.test(origin);
}

export function corsHeaders(req: IncomingMessage): Record<string, string> {
  const origin = req.headers.origin;
  if (typeof origin !== 'string' || !isAllowedOrigin(origin)) return {};
  return {
    'Access-Control-Allow-Origin': origin,
    'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Max-Age': '600',
    Vary: 'Origin',
  };
}

/** Sends a JSON answer (nothing when the connection is gone). */
export function send(req: IncomingMessage, res: ServerResponse, status: number, body: Json): void {
  if (res.destroyed) return;
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...corsHeaders(req),
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}
