// The command bridge, put into the page before any of its own scripts run.
// The shell calls this file's function with its transport:
//   { base: "ipc://localhost/" or "/ipc/", key: the invoke key or null
//     (then read from the page address's "#key=" fragment or "?key="
//     parameter, and kept for reloads of the tab), events: "push"
//     (the shell calls emit) or "sse" (a server-sent-event stream),
//     channel: the name of the shell's script-message channel, when JSON
//     calls go there instead of to base }
// It defines window.__ORRIMEL_BRIDGE__ (invoke, listen, openUrl, emit) and the
// opener's link handler. The key stays inside this closure.
(function (config) {
  "use strict";
  if (window.__ORRIMEL_BRIDGE__) return;

  let key = config.key;
  if (key === null) {
    const found =
      /(?:^#|&)key=([0-9a-f]+)/.exec(location.hash) || /(?:^\?|&)key=([0-9a-f]+)/.exec(location.search);
    try {
      if (found) sessionStorage.setItem("orrimel.host-key", found[1]);
      key = found ? found[1] : sessionStorage.getItem("orrimel.host-key") || "";
    } catch (e) {
      key = found ? found[1] : "";
    }
  }

  const listeners = new Map();
  let stream = null;

  function text(error) {
    return String(error && error.message ? error.message : error);
  }

  // The shell's script-message channel answers one text: "1" and the JSON
  // answer, or "0" and the error text.
  const channel =
    config.channel && window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[config.channel];

  async function post(name, body) {
    let answer;
    try {
      answer = await channel.postMessage(key + "\n" + name + "\n" + JSON.stringify(body === undefined || body === null ? {} : body));
    } catch (error) {
      throw text(error);
    }
    answer = String(answer);
    if (answer[0] !== "1") throw answer.slice(1);
    return answer.length === 1 ? null : JSON.parse(answer.slice(1));
  }

  async function invoke(name, body, headers) {
    const raw = body instanceof ArrayBuffer || ArrayBuffer.isView(body);
    if (channel && !raw) return post(name, body);
    const sent = { "x-invoke-key": key };
    let payload;
    if (raw) {
      payload = body;
      sent["content-type"] = "application/octet-stream";
      for (const [header, value] of Object.entries(headers || {})) {
        sent[header.toLowerCase()] = String(value);
      }
    } else {
      payload = JSON.stringify(body === undefined || body === null ? {} : body);
      sent["content-type"] = "application/json";
    }
    let response;
    try {
      response = await fetch(config.base + encodeURIComponent(name), {
        method: "POST",
        headers: sent,
        body: payload,
        cache: "no-store",
      });
    } catch (error) {
      throw text(error);
    }
    const answer = await response.text();
    if (!response.ok) throw answer;
    return answer === "" ? null : JSON.parse(answer);
  }

  function emit(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers)) {
      try {
        handler({ event: event, id: 0, payload: payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function watch(event) {
    if (config.events !== "sse") return;
    if (!stream) stream = new EventSource("/events?key=" + encodeURIComponent(key));
    if (listeners.get(event).size === 1) {
      stream.addEventListener(event, function (message) {
        emit(event, JSON.parse(message.data));
      });
    }
  }

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const wrapped = function (record) {
      handler(record);
    };
    listeners.get(event).add(wrapped);
    watch(event);
    return Promise.resolve(function unlisten() {
      const handlers = listeners.get(event);
      if (handlers) handlers.delete(wrapped);
    });
  }

  function openUrl(url) {
    return invoke("shell:open_url", { url: String(url) });
  }

  // The opener's link handler: a plain primary click on a link that opens in
  // a new window goes to the opener instead of the web view.
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(function (node) {
      return node instanceof Element && node.tagName === "A";
    });
    if (!link || !link.href) return;
    const base = document.querySelector("base");
    const target = link.target || (base && base.target) || "";
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch (error) {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href).catch(function (error) {
      console.error(text(error));
    });
  });

  Object.defineProperty(window, "__ORRIMEL_BRIDGE__", {
    value: Object.freeze({ invoke: invoke, listen: listen, openUrl: openUrl, emit: emit }),
    writable: false,
    configurable: false,
  });
})
