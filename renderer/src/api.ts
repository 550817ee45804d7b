// `window.api`: the page's named calls to the program's commands, written once over the
// shell transport.

import type { Config } from './config';
import { findTransport, rejectionText, type ShellTransport } from './transport';

export type ApiSuccess = { ok: true } & Record<string, unknown>;
export type ApiFailure = { ok: false; error: string };
export type ApiResult = ApiSuccess | ApiFailure;

export interface TimelineResult {
  ok: boolean;
  error?: string;
  events: unknown[];
  durationMs: number;
  [member: string]: unknown;
}

export interface Api {
  minimize(): void;
  maximize(): void;
  close(): void;
  openSocial(id: string): Promise<unknown>;
  getState(): Promise<ApiResult>;
  applyConfig(config: Config): Promise<ApiResult>;
  toggleMacro(mode: string): Promise<ApiResult>;
  stopMacro(): Promise<ApiResult>;
  dryRun(): Promise<ApiResult>;
  getDefaults(): Promise<unknown>;
  getTimeline(config: Config): Promise<TimelineResult>;
  getPrefs(): Promise<unknown>;
  setPref(key: string, value: boolean): Promise<{ ok: true } | ApiFailure>;
  onMacroStatus(callback: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    api?: Api;
  }
}

export function createApi(transport: ShellTransport): Api {
  // A call that also turns a synchronous throw of the transport into a rejection, and
  // every rejection into its text.
  const call = (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> =>
    new Promise<unknown>((resolve, reject) => {
      try {
        Promise.resolve(transport.invoke(cmd, args)).then(resolve, (reason: unknown) =>
          reject(rejectionText(reason)),
        );
      } catch (reason) {
        reject(rejectionText(reason));
      }
    });

  const wrapped = (cmd: string, args: Record<string, unknown> = {}): Promise<ApiResult> =>
    call(cmd, args).then(
      (value): ApiResult => {
        const members =
          typeof value === 'object' && value !== null && !Array.isArray(value) ? value : {};
        return { ...(members as Record<string, unknown>), ok: true } as ApiSuccess;
      },
      (text: string): ApiResult => ({ ok: false, error: text }),
    );

  // Not awaited; a failure is of no interest to anyone.
  const fireAndForget = (cmd: string) => {
    call(cmd).catch(() => undefined);
  };

  return {
    minimize: () => fireAndForget('win_minimize'),
    maximize: () => fireAndForget('win_maximize'),
    close: () => fireAndForget('win_close'),
    openSocial: (id) => call('open_social', { id }),
    getState: () => wrapped('get_state'),
    applyConfig: (config) => wrapped('apply_config', { config }),
    toggleMacro: (mode) => wrapped('toggle_macro', { mode }),
    stopMacro: () => wrapped('stop_macro'),
    dryRun: () => wrapped('dry_run'),
    getDefaults: () => call('get_defaults'),
    getTimeline: (config) =>
      call('get_timeline', { config }).then(
        (value): TimelineResult => {
          const members =
            typeof value === 'object' && value !== null && !Array.isArray(value)
              ? (value as Record<string, unknown>)
              : {};
          return {
            ...members,
            ok: true,
            events: Array.isArray(members.events) ? members.events : [],
            durationMs: typeof members.durationMs === 'number' ? members.durationMs : 0,
          };
        },
        (text: string): TimelineResult => ({ ok: false, error: text, events: [], durationMs: 0 }),
      ),
    getPrefs: () => call('get_prefs'),
    setPref: (key, value) =>
      call('set_pref', { key, value }).then(
        () => ({ ok: true as const }),
        (text: string): ApiFailure => ({ ok: false, error: text }),
      ),
    onMacroStatus: (callback) => {
      let ended = false;
      let unlisten: (() => void) | null = null;
      const end = (fn: () => void) => {
        try {
          fn();
        } catch {
          // the subscription is gone either way
        }
      };
      try {
        Promise.resolve(
          transport.listen('macro-status', (payload) => {
            if (!ended) callback(payload);
          }),
        ).then(
          (fn) => {
            if (typeof fn !== 'function') return;
            if (ended) end(fn);
            else unlisten = fn;
          },
          () => undefined,
        );
      } catch {
        // a failure to subscribe is not reported
      }
      return () => {
        if (ended) return;
        ended = true;
        if (unlisten) {
          const fn = unlisten;
          unlisten = null;
          end(fn);
        }
      };
    },
  };
}

// Installs `window.api` when the page runs inside the program; leaves it absent otherwise.
export function installApi(): Api | null {
  const transport = findTransport();
  if (!transport) return null;
  const api = createApi(transport);
  window.api = api;
  return api;
}
