import { describe, expect, it, vi } from 'vitest';
import { createApi } from '../../src/api';
import { findTransport } from '../../src/transport';
import { PAGE_DEFAULTS } from '../../src/config';
import { fakeTransport, flush, readyStatus } from './fakeTransport';

const STATE = readyStatus(PAGE_DEFAULTS);

describe('state commands', () => {
  it.each([
    ['getState', 'get_state', [], {}],
    ['applyConfig', 'apply_config', [PAGE_DEFAULTS], { config: PAGE_DEFAULTS }],
    ['toggleMacro', 'toggle_macro', ['double'], { mode: 'double' }],
    ['stopMacro', 'stop_macro', [], {}],
    ['dryRun', 'dry_run', [], {}],
  ] as const)('%s calls %s and copies the state beside ok', async (method, cmd, args, sent) => {
    const transport = fakeTransport({ [cmd]: { value: STATE } });
    const api = createApi(transport);
    const result = await (api[method] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(transport.invoke).toHaveBeenCalledWith(cmd, sent);
    expect(result).toEqual({ ...STATE, ok: true });
  });

  it.each([
    ['a text', 'Drag delay must be between 0 and 500 ms.', 'Drag delay must be between 0 and 500 ms.'],
    ['an Error', new Error('command apply_config not found'), 'command apply_config not found'],
    ['an object with a message', { message: 'denied' }, 'denied'],
    ['nothing', undefined, ''],
  ])('a rejection with %s gives ok false and its text', async (_name, reason, text) => {
    const api = createApi(fakeTransport({ apply_config: { reject: reason } }));
    expect(await api.applyConfig(PAGE_DEFAULTS)).toEqual({ ok: false, error: text });
  });

  it('a transport that throws at once still gives a failure result', async () => {
    const api = createApi(fakeTransport({ get_state: { throws: 'bridge gone' } }));
    expect(await api.getState()).toEqual({ ok: false, error: 'bridge gone' });
  });

  it.each([null, 'text', [1, 2], 7])('a success value %j that is no object gives ok alone', async (value) => {
    const api = createApi(fakeTransport({ stop_macro: { value } }));
    expect(await api.stopMacro()).toEqual({ ok: true });
  });

  it('a result member named ok cannot turn a success into a failure', async () => {
    const api = createApi(fakeTransport({ get_state: { value: { ...STATE, ok: false } } }));
    expect((await api.getState()).ok).toBe(true);
  });
});

describe('other commands', () => {
  it('getDefaults, getPrefs and openSocial give the command own promise', async () => {
    const transport = fakeTransport({
      get_defaults: { value: PAGE_DEFAULTS },
      get_prefs: { value: { minimizeToTray: false } },
      open_social: { reject: 'Could not open the link.' },
    });
    const api = createApi(transport);
    await expect(api.getDefaults()).resolves.toEqual(PAGE_DEFAULTS);
    await expect(api.getPrefs()).resolves.toEqual({ minimizeToTray: false });
    await expect(api.openSocial('site')).rejects.toBe('Could not open the link.');
    expect(transport.invoke).toHaveBeenCalledWith('open_social', { id: 'site' });
  });

  it('setPref drops the null answer, or gives the failure', async () => {
    const transport = fakeTransport({ set_pref: { value: null } });
    const api = createApi(transport);
    expect(await api.setPref('startMinimized', true)).toEqual({ ok: true });
    expect(transport.invoke).toHaveBeenCalledWith('set_pref', { key: 'startMinimized', value: true });
    transport.replies.set_pref = { reject: 'Unknown preference.' };
    expect(await api.setPref('x', false)).toEqual({ ok: false, error: 'Unknown preference.' });
  });

  it('getTimeline gives events and length, or empty ones with the failure', async () => {
    const timeline = { events: [{ at: 0, key: 'f', down: true, label: 'Edit 1' }], durationMs: 250 };
    const transport = fakeTransport({ get_timeline: { value: timeline } });
    const api = createApi(transport);
    expect(await api.getTimeline(PAGE_DEFAULTS)).toEqual({ ok: true, ...timeline });
    transport.replies.get_timeline = { reject: 'Key hold must be between 1 and 500 ms.' };
    expect(await api.getTimeline(PAGE_DEFAULTS)).toEqual({
      ok: false,
      error: 'Key hold must be between 1 and 500 ms.',
      events: [],
      durationMs: 0,
    });
  });

  it.each([
    ['minimize', 'win_minimize'],
    ['maximize', 'win_maximize'],
    ['close', 'win_close'],
  ] as const)('%s calls %s, gives nothing and swallows failures', async (method, cmd) => {
    for (const reply of [{ reject: 'no window' }, { throws: 'gone' }, { value: null }]) {
      const transport = fakeTransport({ [cmd]: reply });
      const unhandled = vi.fn();
      process.on('unhandledRejection', unhandled);
      expect(createApi(transport)[method]()).toBeUndefined();
      await flush();
      process.off('unhandledRejection', unhandled);
      expect(transport.invoke).toHaveBeenCalledWith(cmd, {});
      expect(unhandled).not.toHaveBeenCalled();
    }
  });
});

describe('onMacroStatus', () => {
  it('passes payloads and ends the subscription when asked after it is in place', async () => {
    const transport = fakeTransport();
    const seen: unknown[] = [];
    const unsubscribe = createApi(transport).onMacroStatus((p) => seen.push(p));
    expect(transport.listen).toHaveBeenCalledWith('macro-status', expect.any(Function));
    transport.establish();
    await flush();
    transport.emit({ ready: true });
    expect(seen).toEqual([{ ready: true }]);
    unsubscribe();
    expect(transport.unlisten).toHaveBeenCalledTimes(1);
    transport.emit({ ready: false });
    unsubscribe();
    expect(transport.unlisten).toHaveBeenCalledTimes(1);
    expect(seen).toHaveLength(1);
  });

  it('ends a subscription asked off before it was in place as soon as it is', async () => {
    const transport = fakeTransport();
    const seen: unknown[] = [];
    const unsubscribe = createApi(transport).onMacroStatus((p) => seen.push(p));
    unsubscribe();
    expect(transport.unlisten).not.toHaveBeenCalled();
    transport.emit({ ready: true });
    transport.establish();
    await flush();
    expect(transport.unlisten).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([]);
  });

  it('says nothing when the subscription fails', async () => {
    const transport = fakeTransport();
    const unsubscribe = createApi(transport).onMacroStatus(() => undefined);
    transport.failListen();
    await flush();
    expect(() => unsubscribe()).not.toThrow();
  });
});

describe('the shell marker', () => {
  it.each<[string, unknown, boolean]>([
    ['absent', undefined, false],
    ['without the marker', { invoke() {}, listen() {} }, false],
    ['with another marker', { marker: 'x', invoke() {}, listen() {} }, false],
    ['without listen', { marker: 'vorla-shell-1', invoke() {} }, false],
    ['whole', { marker: 'vorla-shell-1', invoke() {}, listen() {} }, true],
  ])('%s', (_name, shell, found) => {
    window.__VORLA_SHELL__ = shell as never;
    expect(findTransport() !== null).toBe(found);
    delete window.__VORLA_SHELL__;
  });
});
