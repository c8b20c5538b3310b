// What the sync layer tells the rest of the program: the sync-status line, and the one outcome of
// every operation above a single request (a queued change, a cloud read, the pull, a sign-in step,
// an account action); the cloud reads' own errors are in ./cloud. Records the service replaced
// reach the screens through the store, which publishes whatever it writes.
import { writable } from 'svelte/store';
import type { ApiError } from './api';

/** Text of the sync-status line; empty hides it. */
export const syncStatus = writable('');

export const STATUS_SYNCED = '已按最新修改同步';
export const STATUS_KEPT = '本机修改已保留，等待同步';

/**
 * Outcome of an operation of the layer (a queued change, a read from the service, the pull, a
 * sign-in step, an account action); returned, never thrown. A failure's `error` holds the line to
 * show, when there is one.
 */
export interface QueueResult<T = unknown> {
  ok: boolean;
  data?: T;
  error?: ApiError;
  signedOut?: boolean;
}

export const PENDING_SYNC_ERROR: ApiError = { code: 'PENDING_SYNC', message: '已保存在本机，等待同步' };

/** Hides the sync-status line. */
export function clearSyncStatus(): void {
  syncStatus.set('');
}
