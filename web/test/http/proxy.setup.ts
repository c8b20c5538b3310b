// Starts the forwarding proxy (./proxy.ts) in front of the development service for the HTTP
// suite: the client under test talks to the proxy, the helpers' direct requests to the service.
import { startProxy } from './proxy';

export default async function setup(): Promise<() => Promise<void>> {
  const port = Number(process.env.VELTRIM_HTTP_PROXY_PORT);
  const servicePort = Number(process.env.VELTRIM_HTTP_SERVICE_PORT);
  if (!port || !servicePort) throw new Error('the HTTP config did not choose the ports');
  const server = await startProxy(port, servicePort);
  return () =>
    new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    });
}

declare module 'vitest' {
  export interface ProvidedContext {
    proxyOrigin: string;
  }
}
