// The device's part of deleting an account, which only the settings screen asks for.
import { deviceStore } from './device';
import { purgeAccountData } from './owner';

/** After the service deleted the account: nothing of it is left in the device's store. */
export function forgetAccount(accountId: string): void {
  purgeAccountData(deviceStore, accountId);
}
