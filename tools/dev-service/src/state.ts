// The service's records: accounts, sessions, SMS codes, and each account's settings, work-log
// days and wishes. Kept in memory; optionally loaded from and saved to a JSON file.
import { createHash, randomBytes, randomInt } from 'node:crypto';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

export type Purpose = 'login' | 'delete';
export type Revision = number;

export interface SettingsRecord {
  data: Record<string, unknown>;
  revision: Revision;
  modifiedAt: number;
}

export interface DayRecord {
  minutes: number;
  updatedAt: number;
  billing?: Record<string, unknown>;
  revision: Revision;
  modifiedAt: number;
}

export interface Wish {
  id: number;
  name: string;
  price: number;
  done: boolean;
  clientId?: string;
}

export interface Account {
  id: number;
  phone: string;
  nickname: string;
  avatar: { mime: string; bytes: string; version: number } | null;
  createdAt: number;
  settings: SettingsRecord | null;
  workLog: Record<string, DayRecord>;
  wishes: Wish[];
}

interface SmsCode {
  code: string;
  expiresAt: number;
  used: boolean;
  /** Wrong guesses so far; the code is spent after MAX_CODE_ATTEMPTS of them. */
  failures: number;
}

interface SavedState {
  nextAccountId: number;
  nextWishId: number;
  nextRevision: number;
  accounts: Account[];
  /** Sessions by the SHA-256 digest of their token: the tokens themselves are never kept. */
  sessions: Record<string, number>;
}

/** A code may be used once, within this time. */
export const SMS_CODE_LIFETIME_MS = 5 * 60_000;
/** Wrong codes accepted before the code is spent, so that six digits cannot be guessed. */
export const MAX_CODE_ATTEMPTS = 5;

export function tokenDigest(token: string): string {
  return createHash('sha256').update(token, 'utf8').digest('hex');
}

export class ServiceState {
  private nextAccountId = 10001;
  private nextWishId = 1;
  private nextRevision = 1;
  private accounts = new Map<number, Account>();
  private sessions = new Map<string, number>();
  /** The last code sent, by purpose and phone; never saved. */
  private codes = new Map<string, SmsCode>();

  constructor(private readonly file: string | null) {
    if (file) this.load(file);
  }

  // --- persistence ---------------------------------------------------------------------------

  private load(file: string): void {
    let text: string;
    try {
      text = readFileSync(file, 'utf8');
    } catch {
      return; // A new file: start empty.
    }
    let saved: SavedState;
    try {
      saved = JSON.parse(text) as SavedState;
      if (!Array.isArray(saved.accounts) || typeof saved.sessions !== 'object') throw new Error('bad shape');
    } catch {
      throw new Error(`the data file ${file} is not a saved state of this service`);
    }
    this.nextAccountId = saved.nextAccountId;
    this.nextWishId = saved.nextWishId;
    this.nextRevision = saved.nextRevision;
    for (const account of saved.accounts) this.accounts.set(account.id, account);
    for (const [digest, id] of Object.entries(saved.sessions)) this.sessions.set(digest, id);
  }

  /** Writes the records to the data file, when there is one (whole file, replaced atomically). */
  save(): void {
    if (!this.file) return;
    const saved: SavedState = {
      nextAccountId: this.nextAccountId,
      nextWishId: this.nextWishId,
      nextRevision: this.nextRevision,
      accounts: [...this.accounts.values()],
      sessions: Object.fromEntries(this.sessions),
    };
    const temp = `${this.file}.tmp`;
    writeFileSync(temp, JSON.stringify(saved), { mode: 0o600 });
    renameSync(temp, this.file);
  }

  reset(): void {
    this.nextAccountId = 10001;
    this.nextWishId = 1;
    this.nextRevision = 1;
    this.accounts.clear();
    this.sessions.clear();
    this.codes.clear();
    this.save();
  }

  revision(): Revision {
    return this.nextRevision++;
  }

  // --- SMS codes and sessions ----------------------------------------------------------------

  issueCode(phone: string, purpose: Purpose, now: number): string {
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    this.codes.set(`${purpose}:${phone}`, { code, expiresAt: now + SMS_CODE_LIFETIME_MS, used: false, failures: 0 });
    return code;
  }

  lastCode(phone: string, purpose: Purpose): string | null {
    return this.codes.get(`${purpose}:${phone}`)?.code ?? null;
  }

  /** Uses up the code when it matches; a wrong, expired or used code is refused. */
  takeCode(phone: string, purpose: Purpose, code: string, now: number): boolean {
    const sent = this.codes.get(`${purpose}:${phone}`);
    if (!sent || sent.used || sent.expiresAt < now) return false;
    if (sent.code !== code) {
      sent.failures += 1;
      if (sent.failures >= MAX_CODE_ATTEMPTS) sent.used = true;
      return false;
    }
    sent.used = true;
    return true;
  }

  accountByPhone(phone: string): Account | undefined {
    for (const account of this.accounts.values()) if (account.phone === phone) return account;
    return undefined;
  }

  createAccount(phone: string, now: number): Account {
    const account: Account = {
      id: this.nextAccountId++,
      phone,
      nickname: '',
      avatar: null,
      createdAt: now,
      settings: null,
      workLog: {},
      wishes: [],
    };
    this.accounts.set(account.id, account);
    return account;
  }

  account(id: number): Account | undefined {
    return this.accounts.get(id);
  }

  openSession(account: Account): string {
    const token = randomBytes(32).toString('base64url');
    this.sessions.set(tokenDigest(token), account.id);
    return token;
  }

  /** The account of a live token, or undefined. */
  sessionAccount(token: string): Account | undefined {
    const id = this.sessions.get(tokenDigest(token));
    return id === undefined ? undefined : this.accounts.get(id);
  }

  revokeSessions(accountId: number): void {
    for (const [digest, id] of this.sessions) if (id === accountId) this.sessions.delete(digest);
  }

  deleteAccount(accountId: number): void {
    this.revokeSessions(accountId);
    const account = this.accounts.get(accountId);
    this.accounts.delete(accountId);
    if (account) {
      this.codes.delete(`login:${account.phone}`);
      this.codes.delete(`delete:${account.phone}`);
    }
  }

  newWishId(): number {
    return this.nextWishId++;
  }
}
