// The page's one link to the program around it.
//
// Contract with the native window (its user script runs before the page's own script):
//
//   window.__VORLA_SHELL__ = {
//     marker: "vorla-shell-1",
//     invoke(cmd: string, args?: object): Promise<unknown>,
//     listen(event: string, handler: (payload: unknown) => void): Promise<() => void>,
//   }
//
// - `marker` must equal "vorla-shell-1"; without it (or without the object) the page runs in
//   preview mode: no command is ever called.
// - `invoke` calls one command with its named arguments (an object, `{}` when there are
//   none). It resolves with the command's JSON result already parsed (null for commands that
//   give nothing) and rejects with the error text: a string, or an Error whose message is it.
//   Besides the program's own commands it answers two window commands of the shell,
//   "shell_start_dragging" and "shell_toggle_maximize", which the shell's own script uses.
// - The drag region: the shell's script makes a left press on an element that carries the
//   attribute "data-vorla-drag-region" start moving the window, and a double click on it
//   toggle maximise. The page only marks its title bar.
// - Mouse side buttons, which the web view does not deliver itself, arrive as DOM mousedown
//   and mouseup events with button 3 or 4, dispatched at the pointer.
// - `listen` subscribes to a pushed event ("macro-status") and calls the handler with the
//   parsed payload, once per push, in the order pushed. It resolves with a function that
//   ends the subscription once the subscription is in place; it rejects when it fails.
//
// Tests put a fake in place of this module (a Vitest module mock) or of the global (an
// init script in the browser tests).

export type Unlisten = () => void;

export interface ShellTransport {
  marker: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

export const SHELL_MARKER = 'vorla-shell-1';

declare global {
  interface Window {
    __VORLA_SHELL__?: ShellTransport;
  }
}

// The shell's object when the page runs inside the program, else null (preview mode).
export function findTransport(): ShellTransport | null {
  if (typeof window === 'undefined') return null;
  const shell = window.__VORLA_SHELL__;
  if (
    shell !== null &&
    typeof shell === 'object' &&
    shell.marker === SHELL_MARKER &&
    typeof shell.invoke === 'function' &&
    typeof shell.listen === 'function'
  ) {
    return shell;
  }
  return null;
}

// The text of a rejection, whatever form the shell gave it.
export function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === 'object') {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  if (reason === undefined || reason === null) return '';
  try {
    return String(reason);
  } catch {
    return '';
  }
}
