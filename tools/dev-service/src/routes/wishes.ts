// The account's wish list: list, create (once per client id), change and delete.
import { badRequest, bodyObject, HttpError, ok } from '../http';
import type { Account, Wish } from '../state';
import type { Route, ServiceContext } from './route';

const WISH_PATH = /^\/api\/wishes\/([^/]+)$/;

/** A stored wish as the client gets it (without the client id it was created under). */
export function wishView({ id, name, price, done }: Wish): Pick<Wish, 'id' | 'name' | 'price' | 'done'> {
  return { id, name, price, done };
}

/** The index of the wish named by the path's id in the account's list. */
function wishIndex(account: Account, encodedId: string): number {
  const id = Number(decodeURIComponent(encodedId));
  const index = account.wishes.findIndex((w) => w.id === id);
  if (index < 0) throw new HttpError(404, 'NOT_FOUND', '心愿不存在');
  return index;
}

export function wishRoutes({ state }: ServiceContext): Route[] {
  return [
    { method: 'GET', path: '/api/wishes', handle: (_call, account) => ok(account.wishes.map(wishView)) },
    {
      method: 'POST',
      path: '/api/wishes',
      handle({ body }, account) {
        const b = bodyObject(body);
        const name = typeof b.name === 'string' ? b.name.trim() : '';
        if (name === '' || name.length > 200) throw badRequest('INVALID_NAME', '心愿名称不正确');
        const price = b.price;
        if (typeof price !== 'number' || !Number.isFinite(price) || price < 0) {
          throw badRequest('INVALID_PRICE', '价格不正确');
        }
        const clientId = typeof b.clientId === 'string' || typeof b.clientId === 'number' ? String(b.clientId) : undefined;
        // A creation sent again (its first answer was lost) gets the wish it already made.
        const existing = clientId === undefined ? undefined : account.wishes.find((w) => w.clientId === clientId);
        if (existing) return ok({ id: existing.id });
        const wish = { id: state.newWishId(), name, price, done: false, clientId };
        account.wishes.push(wish);
        state.save();
        return ok({ id: wish.id });
      },
    },
    {
      method: 'PUT',
      path: WISH_PATH,
      handle({ params, body }, account) {
        const index = wishIndex(account, params[0]);
        const patch = bodyObject(body);
        const wish = { ...account.wishes[index] };
        if (patch.name !== undefined) {
          if (typeof patch.name !== 'string' || patch.name.trim() === '' || patch.name.length > 200) {
            throw badRequest('INVALID_NAME', '心愿名称不正确');
          }
          wish.name = patch.name.trim();
        }
        if (patch.price !== undefined) {
          if (typeof patch.price !== 'number' || !Number.isFinite(patch.price) || patch.price < 0) {
            throw badRequest('INVALID_PRICE', '价格不正确');
          }
          wish.price = patch.price;
        }
        if (patch.done !== undefined) {
          if (typeof patch.done !== 'boolean') throw badRequest('INVALID_DONE', '完成状态不正确');
          wish.done = patch.done;
        }
        account.wishes[index] = wish;
        state.save();
        return ok(null);
      },
    },
    {
      method: 'DELETE',
      path: WISH_PATH,
      handle({ params }, account) {
        account.wishes.splice(wishIndex(account, params[0]), 1);
        state.save();
        return ok(null);
      },
    },
  ];
}
