// The five pages of the tab bar, in tab order (the order also sets the slide direction).

export type PageKey = 'clock' | 'ledger' | 'balance' | 'wishlist' | 'params';

export interface TabItem {
  key: PageKey;
  text: string;
  icon: string;
}

/** The tabs, one per page; the frame draws exactly these five. */
export const TAB_ITEMS: readonly [TabItem, TabItem, TabItem, TabItem, TabItem] = [
  { key: 'clock', text: '首页', icon: '\u23F0' },
  { key: 'ledger', text: '外快', icon: '\u{1F4B0}' },
  { key: 'balance', text: '月账', icon: '\u{1F4CA}' },
  { key: 'wishlist', text: '愿望', icon: '\u{1F381}' },
  { key: 'params', text: '设置', icon: '\u2699\uFE0F' },
];

export const PAGE_KEYS: readonly PageKey[] = TAB_ITEMS.map((t) => t.key);

/** True when the value is one of the five page keys. */
export function isPageKey(value: unknown): value is PageKey {
  return typeof value === 'string' && (PAGE_KEYS as readonly string[]).includes(value);
}

/** The window event that asks the frame to show a page; its detail is a page key. */
export const NAVIGATE_EVENT = 'veltrim:navigate';

/** Asks the frame to show a page (the home screen sends `params`). */
export function navigateTo(key: PageKey): void {
  window.dispatchEvent(new CustomEvent(NAVIGATE_EVENT, { detail: key }));
}
