/** The page's side of the host bridge: commands to the host and host events back. */

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface HostBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __opalWrightHost?: HostBridge;
  }
}

/** The host bridge, or null when the page is shown without the host. */
export function hostBridge(): HostBridge | null {
  return typeof window !== "undefined" && window.__opalWrightHost ? window.__opalWrightHost : null;
}

/** Calls a host command; rejects with the host's error text, or when there is no host. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = hostBridge();
  if (!host) return Promise.reject("The host bridge is not available");
  return host.invoke<T>(command, args);
}

/** Registers a host-event listener; resolves once registered, with a function that removes it. */
export function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void> {
  const host = hostBridge();
  if (!host) return Promise.reject("The host bridge is not available");
  return host.listen<T>(event, handler);
}
