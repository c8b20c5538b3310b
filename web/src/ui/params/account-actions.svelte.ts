// The account actions of the settings screen: deleting the account with a code sent to the
// account's own phone, and signing out of every device.
import { deleteAccount, isSmsCode, revokeAllSessions, sendDeletionCode } from '../../sync';

const CONFIRM_DELETE = '注销会删除云端账号、工资记录及本机账号副本，无法撤销。请先导出需要的数据。确认注销？';
const CONFIRM_REVOKE = '退出当前账号所有设备？之后需要重新登录。';

/**
 * The deletion card's state and its two requests. The screen keeps one for as long as it lives,
 * so the code and the status line outlive the card being hidden.
 */
export class AccountDeletion {
  /** Whether the card is shown. */
  shown = $state(false);
  /** The text of the code field. */
  code = $state('');
  /** True while a request of the card runs; both of its buttons are disabled meanwhile. */
  busy = $state(false);
  /** The card's status line. */
  status = $state('');

  toggle(): void {
    this.shown = !this.shown;
  }

  async requestCode(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      const sent = await sendDeletionCode();
      this.status = sent.ok ? '验证码已发送至账号绑定手机' : (sent.error?.message ?? '');
    } finally {
      this.busy = false;
    }
  }

  async confirm(): Promise<void> {
    if (this.busy) return;
    if (!isSmsCode(this.code)) {
      this.status = '请输入6位验证码';
      return;
    }
    if (!confirm(CONFIRM_DELETE)) return;
    this.busy = true;
    try {
      const result = await deleteAccount(this.code);
      if (!result.ok) {
        this.status = result.error?.message ?? '';
        return;
      }
      this.shown = false;
      this.code = '';
    } finally {
      this.busy = false;
    }
  }
}

/** Ends every session of the account after a confirmation; a refusal is shown in an alert. */
export async function revokeAllDevices(): Promise<void> {
  if (!confirm(CONFIRM_REVOKE)) return;
  const result = await revokeAllSessions();
  if (!result.ok) alert(result.error?.message ?? '');
}
