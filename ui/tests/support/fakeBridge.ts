// The command bridge of the component tests and the harness pages: records
// every call and answers from handlers set per command (a handler that
// throws rejects with its value).
type Handler = (args: Record<string, unknown>) => unknown;

interface Call {
  name: string;
  args: Record<string, unknown>;
}

const handlers = new Map<string, Handler>();
const calls: Call[] = [];
const listeners = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();

export const fakeBridge = {
  calls,
  install() {
    handlers.clear();
    calls.length = 0;
    listeners.clear();
    window.__ORRIMEL_BRIDGE__ = {
      invoke(name, body) {
        const args = body instanceof ArrayBuffer || ArrayBuffer.isView(body) ? {} : (body as Record<string, unknown>);
        calls.push({ name, args });
        const handler = handlers.get(name);
        try {
          return Promise.resolve(handler ? handler(args) : null);
        } catch (failure) {
          return Promise.reject(failure);
        }
      },
      listen(event, handler) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(handler);
        return Promise.resolve(() => void listeners.get(event)?.delete(handler));
      },
      openUrl: () => Promise.resolve(null),
    };
  },
  /** Sends an event from the backend to every listener of it. */
  emit(event: string, payload: unknown) {
    for (const handler of Array.from(listeners.get(event) ?? [])) handler({ event, payload });
  },
  remove() {
    delete window.__ORRIMEL_BRIDGE__;
  },
  answer(name: string, handler: Handler) {
    handlers.set(name, handler);
  },
  named(name: string): Call[] {
    return calls.filter((call) => call.name === name);
  },
};
