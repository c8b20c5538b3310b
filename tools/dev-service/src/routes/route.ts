// What a route of the REST API is: a method and a path, and a handler that answers the request
// with an envelope or throws an HttpError.
import type { Json } from '../http';
import type { Account, ServiceState } from '../state';

/** What the routes see of the service. */
export interface ServiceContext {
  state: ServiceState;
  /** Where SMS codes and internal errors are shown. */
  log: (line: string) => void;
  /** The profile the client is shown, with the avatar's address on this service. */
  profile(account: Account): Json;
}

/** One API request, its body read and parsed. */
export interface Call {
  url: URL;
  /** The parsed JSON body; undefined when the body was empty. */
  body: unknown;
  /** The service's clock when the request was taken up. */
  now: number;
  /** The groups of the route's path pattern, still percent-encoded; none for a plain path. */
  params: string[];
}

interface RouteBase {
  method: string;
  /** The whole path, or a pattern whose groups the handler reads from `call.params`. */
  path: string | RegExp;
}

/** A route answered without a sign-in. */
export interface PublicRoute extends RouteBase {
  public: true;
  handle(call: Call): Json;
}

/** A route of the signed-in account. */
export interface AccountRoute extends RouteBase {
  public?: false;
  handle(call: Call, account: Account): Json;
}

export type Route = PublicRoute | AccountRoute;

/** The first route for the method and the path, with the groups of its path pattern. */
export function findRoute(routes: Route[], method: string, path: string): { route: Route; params: string[] } | null {
  for (const route of routes) {
    if (route.method !== method) continue;
    if (typeof route.path === 'string') {
      if (route.path === path) return { route, params: [] };
    } else {
      const match = route.path.exec(path);
      if (match) return { route, params: match.slice(1) };
    }
  }
  return null;
}

/** The client's modification time of a record when it is a usable one, the service's clock otherwise. */
export function writeTime(value: unknown, now: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : now;
}

/** What a write is decided against: the version of a record that the service keeps. */
export interface KeptVersion {
  revision: number;
  modifiedAt: number;
}

/**
 * Whether a write replaces the version the service keeps. A record the service does not hold
 * yet is taken whatever its base and time. A write based on the kept revision follows it and is
 * taken whatever its time says, so a device whose clock was wrong (ahead, or back after a flat
 * battery) is not held to that time by its own earlier change. Any other base (none, an older
 * revision, one this service never gave) means the write was made without the kept version:
 * the later modification wins, the write on a tie.
 */
export function replacesKept(kept: KeptVersion | null | undefined, baseRevision: unknown, modifiedAt: number): boolean {
  if (!kept) return true;
  if (typeof baseRevision === 'number' && baseRevision === kept.revision) return true;
  return modifiedAt >= kept.modifiedAt;
}
