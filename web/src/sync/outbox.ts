// An account's outbox: the changes waiting for the service, one entry per key, oldest change first.

import type { KeyValueStore } from '../store/local-store';
import { syncOutboxKey } from './owner';

/** One change waiting for the service. */
export interface OutboxEntry {
  /** What the change is about: "settings", "work:" + date key, "wish-create:" + id, ... */
  key: string;
  /** Local version of this change; only ever grows for one key. */
  revision: number;
  /** The change as the sync layer built it. */
  payload: unknown;
}

/** Sends one entry; a true value means the service accepted it. May also throw. */
export type OutboxSend = (entry: OutboxEntry) => unknown;

export interface Outbox {
  /** The stored list; empty when absent or not a list. */
  entries(): OutboxEntry[];
  /** Makes the entry of this key the newest, replacing a queued one, with a new revision. */
  put(key: string, payload: unknown): OutboxEntry;
  /** Rebases every queued change of this key other than `revision` on `newBase`. */
  advanceBase(key: string, revision: number, newBase: unknown): void;
  advanceSettingsBase(revision: number, newBase: unknown): void;
  /** Sends the entries stored at the start, in order, until one fails. */
  flush(send: OutboxSend): Promise<void>;
}

function hasKey(entry: unknown, key: string): entry is OutboxEntry {
  return typeof entry === 'object' && entry !== null && (entry as OutboxEntry).key === key;
}

function isSameVersion(item: unknown, sent: Partial<OutboxEntry>): boolean {
  return (
    typeof item === 'object' &&
    item !== null &&
    typeof sent.key === 'string' &&
    (item as OutboxEntry).key === sent.key &&
    (item as OutboxEntry).revision === sent.revision
  );
}

function isPayloadObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * True for an item a send can be made of: an object with a non-empty text key. Anything else
 * (null, a text, a number, a list, an object without a key) names no change and can never be sent.
 */
export function isReadableEntry(item: unknown): item is OutboxEntry {
  return isPayloadObject(item) && typeof item.key === 'string' && item.key !== '';
}

/**
 * The outbox of `owner` (empty for the signed-out user) over `store`; it holds nothing but the key.
 * `sendable` tells the entries a send can be made of (the sync layer knows the kinds of change);
 * every read leaves out, and drops from storage, the entries that fail it.
 */
export function createOutbox(
  store: KeyValueStore,
  owner: string,
  sendable: (entry: OutboxEntry) => boolean = () => true,
): Outbox {
  const storageKey = syncOutboxKey(owner);
  const isKept = (item: unknown): item is OutboxEntry => isReadableEntry(item) && sendable(item);

  function entries(): OutboxEntry[] {
    const stored = store.get(storageKey);
    if (!Array.isArray(stored)) return [];
    const readable = stored.filter(isKept);
    if (readable.length < stored.length) dropUnreadable(readable);
    return readable;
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

  function put(key: string, payload: unknown): OutboxEntry {
    const list = entries();
    const previous = list.find((entry) => hasKey(entry, key));
    const previousRevision =
      previous !== undefined && typeof previous.revision === 'number' && Number.isFinite(previous.revision)
        ? previous.revision
        : 0;
    const entry: OutboxEntry = { key, revision: Math.max(Date.now(), previousRevision + 1), payload };
    store.set(storageKey, [...list.filter((item) => !hasKey(item, key)), entry]);
    return entry;
  }

  function advanceBase(key: string, revision: number, newBase: unknown): void {
    const list = entries().map((entry) =>
      hasKey(entry, key) && entry.revision !== revision && isPayloadObject(entry.payload)
        ? { ...entry, payload: { ...entry.payload, baseRevision: newBase } }
        : entry,
    );
    store.set(storageKey, list);
  }

  async function flush(send: OutboxSend): Promise<void> {
    const snapshot = entries();
    for (const entry of snapshot) {
      let accepted: unknown;
      try {
        accepted = await send(entry);
      } catch {
        return;
      }
      if (!accepted) return;
      // Remove only the version that was sent: a newer put of the key stays queued.
      const sent: Partial<OutboxEntry> = typeof entry === 'object' && entry !== null ? entry : {};
      store.set(storageKey, entries().filter((item) => !isSameVersion(item, sent)));
    }
  }

  return {
    entries,
    put,
    advanceBase,
    advanceSettingsBase: (revision, newBase) => advanceBase('settings', revision, newBase),
    flush,
  };
}
