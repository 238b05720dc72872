/*
 * The page's bridge to the core, injected by the desktop shell into its own
 * page at document start, before the page's scripts run.
 *
 * It defines window.vidoraBridge with invoke(), listen() and appVersion();
 * dialog-bridge.js, injected right after, adds openDialog(). Every call
 * travels to the shell as one JSON message {id, cmd, args} on the script
 * message channel "vidora"; the shell answers {id, ok, value | error} and
 * pushes events {event, payload} through window.__vidoraShell.receive(),
 * always on the page's own thread and in the order the core sent them.
 *
 * Elements that carry the attribute data-drag-region move the window when
 * pressed and dragged, and a double click on one toggles maximized; their
 * children (buttons, labels) keep their own behaviour.
 */
(() => {
  "use strict";

  const channel = window.webkit.messageHandlers.vidora;
  const pending = new Map(); // call id -> { resolve, reject }
  const handlers = new Map(); // event name -> handlers, in subscription order
  let nextId = 1;

  function call(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage(JSON.stringify({ id, cmd, args: args === undefined ? {} : args }));
      } catch (err) {
        pending.delete(id);
        reject(err);
      }
    });
  }

  function receive(text) {
    const message = JSON.parse(text);
    if (typeof message.event === "string") {
      for (const handler of handlers.get(message.event) ?? []) {
        // One failing handler must not keep the event from the others.
        try {
          handler({ event: message.event, payload: message.payload });
        } catch (err) {
          console.error(err);
        }
      }
      return;
    }
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.ok) waiter.resolve(message.value);
    else waiter.reject(message.error);
  }

  function listen(event, handler) {
    // Registered before the shell subscribes: it forwards an event only once
    // the subscription stands, so nothing can arrive before the handler.
    const list = handlers.get(event) ?? [];
    list.push(handler);
    handlers.set(event, list);
    return call("event.listen", { event }).catch((err) => {
      list.splice(list.indexOf(handler), 1);
      throw err;
    });
  }

  Object.defineProperty(window, "__vidoraShell", {
    value: Object.freeze({ receive, call }),
  });
  window.vidoraBridge = {
    invoke: (cmd, args) => call(cmd, args),
    listen,
    appVersion: () => call("app.version"),
  };

  document.addEventListener(
    "mousedown",
    (e) => {
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      if (!e.target.hasAttribute("data-drag-region")) return;
      e.preventDefault();
      const cmd = e.detail === 2 ? "window.toggle_maximize" : "window.start_dragging";
      call(cmd).catch((err) => console.error(err));
    },
    true,
  );
})();
