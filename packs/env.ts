// Where the application runs: inside the desktop host (its bridge object
// exists) or as the web edition in an ordinary browser.

/** True inside the desktop host, whose bridge script defines `__DESKTOP_BRIDGE__`. */
export function isDesktopHost(g: object = globalThis): boolean {
  return '__DESKTOP_BRIDGE__' in g && (g as { __DESKTOP_BRIDGE__?: unknown }).__DESKTOP_BRIDGE__ != null;
}
