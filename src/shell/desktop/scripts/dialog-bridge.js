/*
 * The dialog part of the page's bridge, injected right after
 * core-bridge.js: openDialog(options) opens the system's file chooser and
 * settles with the chosen path, an array of paths for { multiple: true }, or
 * null when the user cancels. { directory: true } chooses a folder; title is
 * the chooser's title.
 */
(() => {
  "use strict";

  const shell = window.__vidoraShell;
  window.vidoraBridge.openDialog = (options) => shell.call("dialog.open", options ?? {});
  Object.freeze(window.vidoraBridge);
})();
