// The checks of what the service answers, by the rules that check what the user types, before
// anything of it is stored.
import { isId, isRecord } from '../engine';
import { isSettingsRecord, isWorkLogEntry } from '../store';
import type { ApiResult } from './api';
import { SETTINGS_KEY, WISH_CREATE_PREFIX, WORK_PREFIX } from './entries';
import type { OutboxEntry } from './outbox';

/** No settings at all: nothing, or an object without members. */
export function isEmptySettings(data: unknown): boolean {
  return data === null || data === undefined || (isRecord(data) && Object.keys(data).length === 0);
}

/**
 * True when an accepted answer holds what its entry needs: a kept version of the settings that is
 * a settings record, a kept day that is a day record, a new wish's id that is an id. An answer that
 * fails replaces nothing and counts as a failed send.
 */
export function isUsableAnswer(entry: OutboxEntry, result: ApiResult): boolean {
  const { data } = result;
  if (entry.key.startsWith(WISH_CREATE_PREFIX)) {
    // Without an id the wish keeps its device id; anything else must be an id.
    if (data === null || data === undefined) return true;
    return isRecord(data) && (data.id === undefined || data.id === null || isId(data.id));
  }
  if (result.applied !== false || data === null || data === undefined) return true;
  // Empty settings are the service's way of keeping none: the defaults apply.
  if (entry.key === SETTINGS_KEY) return isEmptySettings(data) || isSettingsRecord(data);
  if (entry.key.startsWith(WORK_PREFIX)) return isWorkLogEntry(data);
  return true;
}
