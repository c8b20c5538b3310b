// The service's records: accounts, sessions, SMS codes, and each account's settings, work-log
// days and wishes. Kept in memory; optionally loaded from and saved to a JSON file.
import { createHash, randomBytes, randomInt } from 'node:crypto';
import { lstatSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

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
/** A sign-in code may be asked for once a minute per number, as the sign-in dialog counts down. */
export const SMS_LOGIN_INTERVAL_MS = 60_000;
/** Codes of any purpose sent to one number within an hour. */
export const SMS_SENDS_PER_HOUR = 5;
export const SMS_HOUR_MS = 60 * 60_000;

/** Why a code cannot be sent now, and how long until one can. */
export interface SmsRefusal {
  reason: 'interval' | 'hourly';
  waitMs: number;
}

export function tokenDigest(token: string): string {
  return createHash('sha256').update(token, 'utf8').digest('hex');
}

/** Whether the path is a symbolic link to nothing (a file on a disk that is not there, say). */
function isDanglingLink(file: string): boolean {
  try {
    return lstatSync(file).isSymbolicLink();
  } catch {
    return false;
  }
}

export class ServiceState {
  private nextAccountId = 10001;
  private nextWishId = 1;
  private nextRevision = 1;
  private accounts = new Map<number, Account>();
  private sessions = new Map<string, number>();
  /** The last code sent, by purpose and phone; never saved. */
  private codes = new Map<string, SmsCode>();
  /** Codes sent within the last hour, by phone (oldest first); never saved. */
  private sends = new Map<string, { at: number; purpose: Purpose }[]>();
  /** The records as the data file holds them now: what a failed save goes back to. */
  private savedText = '';

  constructor(private readonly file: string | null) {
    if (file) {
      this.load(file);
      if (this.savedText === '') this.savedText = JSON.stringify(this.snapshot());
    }
  }

  // --- persistence ---------------------------------------------------------------------------

  private load(file: string): void {
    let text: string;
    try {
      text = readFileSync(file, 'utf8');
    } catch (error) {
      // Only a file that does not exist yet starts empty. Any other failure (no permission, a
      // folder in its place, a parent that is not a folder) may hide saved accounts, and the
      // first save would replace them: refuse to start instead.
      if ((error as NodeJS.ErrnoException).code === 'ENOENT' && !isDanglingLink(file)) return;
      const reason = error instanceof Error ? error.message : String(error);
      throw new Error(`cannot read the data file ${file} (${reason}); not starting, so that it is not written over`);
    }
    try {
      this.restore(text);
    } catch {
      throw new Error(`the data file ${file} is not a saved state of this service`);
    }
    this.savedText = text;
  }

  private restore(text: string): void {
    const saved = JSON.parse(text) as SavedState;
    if (!Array.isArray(saved.accounts) || typeof saved.sessions !== 'object') throw new Error('bad shape');
    this.nextAccountId = saved.nextAccountId;
    this.nextWishId = saved.nextWishId;
    this.nextRevision = saved.nextRevision;
    this.accounts.clear();
    this.sessions.clear();
    for (const account of saved.accounts) this.accounts.set(account.id, account);
    for (const [digest, id] of Object.entries(saved.sessions)) this.sessions.set(digest, id);
  }

  private snapshot(): SavedState {
    return {
      nextAccountId: this.nextAccountId,
      nextWishId: this.nextWishId,
      nextRevision: this.nextRevision,
      accounts: [...this.accounts.values()],
      sessions: Object.fromEntries(this.sessions),
    };
  }

  /**
   * Writes the records to the data file, when there is one (whole file, replaced atomically).
   * When the write fails, every change since the last save is undone before the error is
   * thrown, so the records in memory never run ahead of the file.
   */
  save(): void {
    if (!this.file) return;
    try {
      const text = JSON.stringify(this.snapshot());
      const temp = `${this.file}.tmp`;
      writeFileSync(temp, text, { mode: 0o600 });
      renameSync(temp, this.file);
      this.savedText = text;
    } catch (error) {
      this.restore(this.savedText);
      throw error;
    }
  }

  reset(): void {
    this.nextAccountId = 10001;
    this.nextWishId = 1;
    this.nextRevision = 1;
    this.accounts.clear();
    this.sessions.clear();
    this.codes.clear();
    this.sends.clear();
    this.save();
  }

  revision(): Revision {
    return this.nextRevision++;
  }

  // --- SMS codes and sessions ----------------------------------------------------------------

  /**
   * Whether a code may be sent to the number now: a sign-in code once a minute, and at most
   * SMS_SENDS_PER_HOUR codes of any purpose within an hour. None when it may.
   */
  smsRefusal(phone: string, purpose: Purpose, now: number): SmsRefusal | null {
    const recent = (this.sends.get(phone) ?? []).filter((s) => now - s.at < SMS_HOUR_MS);
    if (recent.length === 0) this.sends.delete(phone);
    else this.sends.set(phone, recent);
    if (purpose === 'login') {
      const last = recent.filter((s) => s.purpose === 'login').at(-1);
      if (last && now - last.at < SMS_LOGIN_INTERVAL_MS) {
        return { reason: 'interval', waitMs: last.at + SMS_LOGIN_INTERVAL_MS - now };
      }
    }
    if (recent.length >= SMS_SENDS_PER_HOUR) {
      return { reason: 'hourly', waitMs: recent[recent.length - SMS_SENDS_PER_HOUR].at + SMS_HOUR_MS - now };
    }
    return null;
  }

  /** Forgets which codes were sent when, so that the send limits start afresh. */
  forgetSmsSends(): void {
    this.sends.clear();
  }

  issueCode(phone: string, purpose: Purpose, now: number): string {
    const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
    this.codes.set(`${purpose}:${phone}`, { code, expiresAt: now + SMS_CODE_LIFETIME_MS, used: false, failures: 0 });
    const sent = this.sends.get(phone) ?? [];
    sent.push({ at: now, purpose });
    this.sends.set(phone, sent);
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
