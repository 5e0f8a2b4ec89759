// The page's two entry points to the backend. The transport (the desktop
// shell's IPC scheme, or the test host's HTTP) is provided by the bridge
// script that the shell puts into the page before any of the page's own
// scripts run; it defines window.__ORRIMEL_BRIDGE__.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type Args = Record<string, unknown>;
export type RawBody = ArrayBuffer | Uint8Array;

export interface BackendEvent<T = unknown> {
  event: string;
  payload: T;
}

interface Bridge {
  invoke(name: string, body: Args | RawBody, headers?: Record<string, string>): Promise<unknown>;
  listen(event: string, handler: (event: BackendEvent) => void): Promise<() => void>;
  openUrl(url: string): Promise<unknown>;
}

declare global {
  interface Window {
    __ORRIMEL_BRIDGE__?: Bridge;
  }
}

function bridge(): Bridge {
  const found = window.__ORRIMEL_BRIDGE__;
  if (!found) throw new Error("The command bridge is not available.");
  return found;
}

/** Sends a command with a JSON object of arguments (or, for restore_file, a
 * raw body of bytes with request headers). Rejects with the backend's error
 * text, already in the user's language. */
export function invoke<T = unknown>(name: string, args?: Args): Promise<T>;
export function invoke<T = unknown>(name: string, bytes: RawBody, headers: Record<string, string>): Promise<T>;
export function invoke<T = unknown>(name: string, body?: Args | RawBody, headers?: Record<string, string>): Promise<T> {
  try {
    if (body instanceof Blob) {
      // The desktop web view crashes on Blob request bodies.
      return Promise.reject("A request body must be bytes, not a Blob.");
    }
    return bridge().invoke(name, body ?? {}, headers) as Promise<T>;
  } catch (error) {
    return Promise.reject(String(error instanceof Error ? error.message : error));
  }
}

/** Subscribes to a backend event; answers a promise of the unsubscribe
 * function. */
function listen<T = unknown>(event: string, handler: (event: BackendEvent<T>) => void): Promise<() => void> {
  try {
    return bridge().listen(event, handler as (event: BackendEvent) => void);
  } catch (error) {
    return Promise.reject(String(error instanceof Error ? error.message : error));
  }
}

/** Listens to a backend event until the answered function is called: it
 * stops the subscription at once, or as soon as the subscription has been
 * made. A failure to subscribe goes to the console. For effects. */
export function subscribe<T = unknown>(event: string, handler: (event: BackendEvent<T>) => void): () => void {
  let stop: (() => void) | null = null;
  let gone = false;
  listen<T>(event, handler).then(
    (unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    },
    (failure) => console.error(failureText(failure)),
  );
  return () => {
    gone = true;
    stop?.();
  };
}

/** Opens an https URL in the default browser through the shell's opener. */
export function openUrl(url: string): Promise<unknown> {
  try {
    return bridge().openUrl(url);
  } catch (error) {
    return Promise.reject(String(error instanceof Error ? error.message : error));
  }
}

/** The text of a rejected command, as it came. */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
