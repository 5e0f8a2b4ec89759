// A command bridge for page tests: records every call and answers from
// handlers set per command (a handler that throws rejects with its value).
type Handler = (args: Record<string, unknown>) => unknown;

interface Call {
  name: string;
  args: Record<string, unknown>;
}

const handlers = new Map<string, Handler>();
const calls: Call[] = [];

export const fakeBridge = {
  calls,
  install() {
    handlers.clear();
    calls.length = 0;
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
      listen: () => Promise.resolve(() => undefined),
      openUrl: () => Promise.resolve(null),
    };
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
