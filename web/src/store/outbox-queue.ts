// The sync layer's queue functions, as the store's actions see them: every stored change of the
// settings, of a day and of the wish list is handed to them, and what they report does not matter
// here (what the service gives back reaches the records through the store's own operations).
import type { BillingSnapshot, SalaryParams } from '../engine';

/** The sync layer's queue functions, which the actions hand every stored change to. */
export interface OutboxQueue {
  queueSettings(record: SalaryParams): Promise<unknown>;
  queueWorkLogDay(dateKey: string, minutes: number, billing: BillingSnapshot | undefined): Promise<unknown>;
  queueWishCreate(name: string, price: number, clientId: string): Promise<unknown>;
  queueWishUpdate(id: string | number, patch: Record<string, unknown>): Promise<unknown>;
  queueWishDelete(id: string | number): Promise<unknown>;
}

let outbox: OutboxQueue | null = null;

/**
 * Connects the actions to the sync layer's queue functions; the page's entry does this at start,
 * before anything is drawn. Until then the actions store and publish but queue nothing.
 */
export function connectOutbox(queue: OutboxQueue): void {
  outbox = queue;
}

/** Hands a change to the sync layer without waiting for it; its outcome does not matter here. */
export function handOff(send: (queue: OutboxQueue) => Promise<unknown>): void {
  const queue = outbox;
  if (queue === null) return;
  try {
    send(queue).catch(() => undefined);
  } catch {
    // The local change is stored and published whatever the sync layer does with it.
  }
}
