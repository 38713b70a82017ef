// The page's half of the host bridge: `window.__opalWrightHost` with
// `invoke` and `listen`, injected before every other script of the page.
#pragma once

namespace shell::gtk {

/// Requests travel as JSON text through the "opalwright" script-message
/// handler and replies come back as JSON text that is parsed, never run.
/// Host events arrive through `__opalWrightHostDispatch(name, payload)`,
/// called by the host with both arguments written as JSON values.
inline constexpr const char* kBridgeScript = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__opalWrightHost")) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.opalwright : undefined;
  const listeners = new Map();
  let nextListener = 1;
  const errorText = (e) =>
    typeof e === "string" ? e : e && typeof e.message === "string" ? e.message : String(e);
  function invoke(command, args) {
    if (!channel) return Promise.reject("The host bridge is not available");
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    let body;
    try {
      body = JSON.stringify({
        command: String(command),
        args: bytes || args === undefined ? {} : args,
        bytes: bytes,
      });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return channel.postMessage(body).then(
      (text) => JSON.parse(text),
      (e) => { throw errorText(e); });
  }
  function listen(event, handler) {
    const name = String(event);
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(id);
    });
  }
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of Array.from(set.values())) {
      try {
        handler({ event: event, payload: payload });
      } catch (e) {
        console.error("Could not handle host event " + event + ": " + errorText(e));
      }
    }
  }
  const fixed = (value) => ({ value: value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__opalWrightHost", fixed(Object.freeze({ invoke: invoke, listen: listen })));
  Object.defineProperty(window, "__opalWrightHostDispatch", fixed(dispatch));
})();
)JS";

}  // namespace shell::gtk
