// Outbox items that can never be sent, shared by the unit tests of the outbox and the browser
// tests of damaged storage: each is dropped when the outbox is read and holds back nothing behind it.
import { deepValue } from './deep-values';

export const UNREADABLE_OUTBOX_ITEMS: readonly (readonly [name: string, item: unknown])[] = [
  ['null', null],
  ['a text', 'settings'],
  ['a number', 5],
  ['a list', [{ key: 'settings' }]],
  ['an object without a key', { revision: 1, payload: {} }],
  ['an empty key', { key: '', revision: 1, payload: {} }],
  ['a key that is not a text', { key: 7, revision: 1, payload: {} }],
  ['an enormous text', 'x'.repeat(100_000)],
  ['lists nested 10,000 levels deep', deepValue('lists', 10_000)],
  ['objects nested 100,000 levels deep', deepValue('objects', 100_000)],
];
