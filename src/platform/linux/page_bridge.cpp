#include "platform/linux/page_bridge.hpp"

namespace vorla::platform {

std::string bridge_script(const std::string& token) {
  // `token` is hexadecimal text made by the shell: safe inside a string literal.
  return R"JS((() => {
  'use strict';
  if (window.__VORLA_SHELL__ || !window.webkit || !window.webkit.messageHandlers) return;
  const channel = window.webkit.messageHandlers.vorla;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const token = ")JS" + token + R"JS(";
  const text = (reason) => {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  };
  const invoke = (cmd, args) => {
    let argumentText;
    try {
      argumentText = JSON.stringify(args === undefined ? {} : args);
    } catch (failure) {
      return Promise.reject(text(failure));
    }
    if (argumentText === undefined) argumentText = 'null';
    return post({ token, cmd: String(cmd), args: argumentText }).then(
      (reply) => {
        let answer;
        try { answer = JSON.parse(reply); } catch (failure) { answer = null; }
        return answer;
      },
      (failure) => Promise.reject(text(failure))).then(
      (answer) => (answer && answer.ok === true
        ? answer.value
        : Promise.reject(answer && typeof answer.error === 'string'
          ? answer.error : 'The shell gave no answer.')));
  };
  const listeners = new Map();
  let nextId = 1;
  const listen = (event, handler) => {
    if (event !== 'macro-status') {
      return Promise.reject('Event "' + String(event) + '" cannot be listened to.');
    }
    if (typeof handler !== 'function') return Promise.reject('The listener must be a function.');
    const id = nextId++;
    listeners.set(id, handler);
    return Promise.resolve(() => { listeners.delete(id); });
  };
  const deliver = (event, payload) => {
    if (event !== 'macro-status' || listeners.size === 0) return;
    let value;
    try { value = JSON.parse(payload); } catch (failure) { return; }
    for (const handler of Array.from(listeners.values())) {
      try { handler(value); } catch (failure) { setTimeout(() => { throw failure; }); }
    }
  };
  Object.defineProperty(window, '__vorlaShellDeliver', { value: deliver });
  Object.defineProperty(window, '__VORLA_SHELL__', {
    value: Object.freeze({ marker: 'vorla-shell-1', invoke, listen }),
    enumerable: true,
  });
  const DRAG_REGION = 'data-vorla-drag-region';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !event.isTrusted) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION)) return;
    event.preventDefault();
    invoke(event.detail === 2 ? 'shell_toggle_maximize' : 'shell_start_dragging')
      .catch(() => {});
  }, true);
})();)JS";
}

}  // namespace vorla::platform
