// Cloud reads: the service's settings, a month of its work log and its wish list, each checked
// before the pull may take it, and the errors a read that cannot be taken gives.
import { isRecord } from '../engine';
import { isSettingsRecord, isWishList, jsonText } from '../store';
import { dataApi, isKnownRevision, type ApiError } from './api';
import { isEmptySettings } from './answers';
import { syncRecords, syncStorage } from './context';
import { currentOwner, settingsRevisionKey } from './owner';
import type { QueueResult } from './status';
import { hasToken } from './token';

export const LOCAL_CHANGED_ERROR: ApiError = { code: 'LOCAL_CHANGED', message: '本机设置已更新' };
export const STALE_OWNER_ERROR: ApiError = { code: 'STALE_SESSION', message: '账号已切换' };
/** A cloud read whose data are not the records they should be; the local records stay. */
export const UNREADABLE_ANSWER_ERROR: ApiError = { code: 'UNREADABLE_ANSWER', message: '云端数据无法识别' };

function storedSettingsText(): string | undefined {
  return jsonText(syncRecords().stored('settings'));
}

/**
 * The service's settings, unless the local settings or the owner changed during the read. Data
 * that are neither empty nor a settings record are refused, and their revision is not kept.
 */
export async function fetchCloudSettings(): Promise<QueueResult> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const owner = currentOwner();
  const before = storedSettingsText();
  const result = await dataApi.getSettings();
  if (storedSettingsText() !== before) return { ok: false, error: { ...LOCAL_CHANGED_ERROR } };
  if (currentOwner() !== owner) return { ok: false, error: { ...STALE_OWNER_ERROR } };
  if (result.error) return { ok: false, error: result.error };
  if (!isEmptySettings(result.data) && !isSettingsRecord(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  if (owner !== '' && isKnownRevision(result.revision)) syncStorage().set(settingsRevisionKey(owner), result.revision);
  return { ok: true, data: result.data };
}

/** The service's days of the month (date key to day, each still to be checked); anything but an object is refused. */
export async function fetchCloudWorkLog(year: number, month: number): Promise<QueueResult<Record<string, unknown>>> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const result = await dataApi.getWorkLog(year, month);
  if (result.error) return { ok: false, error: result.error };
  if (result.data === null || result.data === undefined) return { ok: true, data: {} };
  if (!isRecord(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  return { ok: true, data: result.data };
}

/** The service's wish list; anything but a list of wish records is refused as a whole. */
export async function fetchCloudWishes(): Promise<QueueResult<unknown[]>> {
  if (!hasToken()) return { ok: false, signedOut: true };
  const result = await dataApi.getWishes();
  if (result.error) return { ok: false, error: result.error };
  if (result.data === null || result.data === undefined) return { ok: true, data: [] };
  if (!isWishList(result.data)) return { ok: false, error: { ...UNREADABLE_ANSWER_ERROR } };
  return { ok: true, data: result.data };
}
