// An account's outbox: the changes waiting for the service, one entry per key, oldest change first.

import { isRecord } from '../engine';
import { jsonText, parseStoredText } from '../store';
import { syncStorage, type SyncStorage } from './context';
import { syncOutboxKey } from './owner';

/** One change waiting for the service, as stored. */
export interface OutboxEntry {
  /** What the change is about: "settings", "work:" + date key, "wish-create:" + id, ... */
  key: string;
  /** Local version of this change; only ever grows for one key. */
  revision: number;
  /** The change as the sync layer built it. */
  payload: unknown;
}

/**
 * Sends one entry; a true value means the service accepted it. May also throw. An accepted entry
 * that the send has not settled itself is removed by the flush.
 */
export type OutboxSend<E = OutboxEntry> = (entry: E) => unknown;

export interface Outbox<E extends OutboxEntry = OutboxEntry> {
  /** The stored list as read; empty when absent or not a list. */
  entries(): E[];
  /** True when the stored list as read holds an entry of this key. */
  holds(key: string): boolean;
  /** Makes the entry of this key the newest, replacing a queued one, with a new revision. */
  put(key: string, payload: unknown): OutboxEntry;
  /**
   * As `put`, with the payload made of the queued entry of this key as read (undefined for none),
   * out of the same read of the list as the write.
   */
  putAfter(key: string, payloadFrom: (queued: E | undefined) => unknown): OutboxEntry;
  /**
   * Takes an accepted entry out of the outbox with one read and one write of the list: `apply`
   * learns whether the list still holds the version sent (no newer change of its key was put
   * meanwhile) and gives the base to rebase a newer change of that key on, or undefined for none.
   * A send of this outbox's flush calls it before it completes; the flush then removes nothing.
   */
  settle(sent: OutboxEntry, apply: (latest: boolean) => unknown): void;
  /** Sends the entries stored at the start, in order, until one fails. */
  flush(send: OutboxSend<E>): Promise<void>;
}

/**
 * True for an item a send can be made of: an object with a non-empty text key. Anything else
 * (null, a text, a number, a list, an object without a key) names no change and can never be sent.
 */
export function isReadableEntry(item: unknown): item is OutboxEntry {
  return isRecord(item) && typeof item.key === 'string' && item.key !== '';
}

function isSameVersion(item: OutboxEntry, sent: OutboxEntry): boolean {
  return item.key === sent.key && item.revision === sent.revision;
}

/** The list with every other version of the key whose payload is an object rebased on `newBase`. */
function rebased(list: OutboxEntry[], key: string, revision: number, newBase: unknown): OutboxEntry[] {
  return list.map((entry) =>
    entry.key === key && entry.revision !== revision && isRecord(entry.payload)
      ? { ...entry, payload: { ...entry.payload, baseRevision: newBase } }
      : entry,
  );
}

/**
 * The latest list read in full, or written by a put, that dropped nothing: the entry check it was
 * read with, the stored text and the entries, as stored and as read. The same check of the same
 * text keeps the same entries, so while the stored text is still that text (a write of any window
 * changes it) a read gives them again with no second parse and check of every entry: a put of the
 * settings with 10,000 extra-income records, and the run it starts, read the 0.8 MB list it wrote
 * from here. The entries are never changed once listed (a rebase or a removal makes a new list).
 */
let lastRead: { read: unknown; text: string; stored: OutboxEntry[]; kept: OutboxEntry[] } | undefined;

/**
 * The outbox of `owner` (empty for the signed-out user) in the device's storage; it holds nothing
 * but the key. `read` gives the entry as its sender knows it, or null for an entry a send can
 * never be made of (the sync layer knows the kinds of change); every read leaves out, and drops
 * from storage, the entries it refuses.
 */
export function createOutbox(owner: string): Outbox;
export function createOutbox<E extends OutboxEntry>(owner: string, read: (entry: OutboxEntry) => E | null): Outbox<E>;
export function createOutbox<E extends OutboxEntry>(
  owner: string,
  read: (entry: OutboxEntry) => E | null = (entry) => entry as E,
): Outbox<E> {
  // A store that cannot tell a key's text is read as JSON values.
  const store: Partial<Pick<SyncStorage, 'text'>> & Omit<SyncStorage, 'text'> = syncStorage();
  const storageKey = syncOutboxKey(owner);

  /** The stored entries that are kept, each as stored and as read. */
  function readList(): { stored: OutboxEntry[]; kept: E[] } {
    const text = store.text?.(storageKey);
    const known = lastRead;
    if (known?.read === read && typeof text === 'string' && text === known.text) {
      return { stored: [...known.stored], kept: [...(known.kept as E[])] };
    }
    const value = text === undefined ? store.get(storageKey) : parseStoredText(storageKey, text);
    const stored: OutboxEntry[] = [];
    const kept: E[] = [];
    if (!Array.isArray(value)) return { stored, kept };
    for (const item of value) {
      const entry = isReadableEntry(item) ? read(item) : null;
      if (entry === null) continue;
      stored.push(item as OutboxEntry);
      kept.push(entry);
    }
    if (stored.length < value.length) dropUnreadable(stored);
    else if (typeof text === 'string') lastRead = { read, text, stored, kept };
    return { stored, kept };
  }

  /**
   * Stores the list without the items that can never be sent, so they cannot hold back the
   * entries behind them. When storage refuses the write the list stays as it was; the readable
   * entries are still what the caller gets, and a later read tries again.
   */
  function dropUnreadable(readable: OutboxEntry[]): void {
    try {
      store.set(storageKey, readable);
    } catch {
      // Left for a later read.
    }
  }

  function putAfter(key: string, payloadFrom: (queued: E | undefined) => unknown): OutboxEntry {
    const { stored: list, kept } = readList();
    const payload = payloadFrom(kept.find((entry) => entry.key === key));
    const previous = list.find((entry) => entry.key === key);
    const previousRevision =
      previous !== undefined && typeof previous.revision === 'number' && Number.isFinite(previous.revision)
        ? previous.revision
        : 0;
    const entry: OutboxEntry = { key, revision: Math.max(Date.now(), previousRevision + 1), payload };
    const written = [...list.filter((item) => item.key !== key), entry];
    const text = jsonText(written) as string;
    store.setText(storageKey, text);
    // The list as a read of the text would give it, kept for the next read (the run this put starts).
    const readEntry = read(entry);
    if (readEntry) lastRead = { read, text, stored: written, kept: [...kept.filter((item) => item.key !== key), readEntry] };
    return entry;
  }

  /** Entries of a flush under way that their send has settled. */
  const settled = new Set<OutboxEntry>();

  function settle(sent: OutboxEntry, apply: (latest: boolean) => unknown): void {
    const list = readList().stored;
    const newBase = apply(list.some((item) => isSameVersion(item, sent)));
    const rest = list.filter((item) => !isSameVersion(item, sent));
    store.set(storageKey, newBase === undefined ? rest : rebased(rest, sent.key, sent.revision, newBase));
    settled.add(sent);
  }

  async function flush(send: OutboxSend<E>): Promise<void> {
    const snapshot = readList().kept;
    for (const entry of snapshot) {
      let accepted: unknown;
      try {
        accepted = await send(entry);
      } catch {
        settled.delete(entry);
        return;
      }
      const wasSettled = settled.delete(entry);
      if (!accepted) return;
      // Remove only the version that was sent: a newer put of the key stays queued.
      if (!wasSettled) store.set(storageKey, readList().stored.filter((item) => !isSameVersion(item, entry)));
    }
  }

  function holds(key: string): boolean {
    return readList().kept.some((entry) => entry.key === key);
  }

  return {
    entries: () => readList().kept,
    holds,
    put: (key, payload) => putAfter(key, () => payload),
    putAfter,
    settle,
    flush,
  };
}
