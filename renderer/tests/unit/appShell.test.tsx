import { StrictMode } from 'react';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApi } from '../../src/api';
import { AppShell, TOAST_MS } from '../../src/AppShell';
import { PAGE_DEFAULTS } from '../../src/config';
import { fakeTransport, flush, readyStatus } from './fakeTransport';

const copy = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const SAVED = { ...copy(PAGE_DEFAULTS), toggleKey: 'f8' };
const STATE = readyStatus(SAVED);
const PREFS = { minimizeToTray: true, startMinimized: false, launchOnStartup: false, releaseUiInTray: true };

async function start(replies: Parameters<typeof fakeTransport>[0] = {}, strict = false, hold: string[] = []) {
  const transport = fakeTransport({ get_state: { value: STATE }, get_prefs: { value: PREFS }, ...replies });
  for (const cmd of hold) transport.hold(cmd);
  const api = createApi(transport);
  const tree = <AppShell api={api} />;
  const view = render(strict ? <StrictMode>{tree}</StrictMode> : tree);
  await act(async () => {
    transport.establish();
    await flush();
    await flush();
  });
  return { transport, view };
}

const calls = (transport: ReturnType<typeof fakeTransport>, cmd: string) =>
  (transport.invoke as ReturnType<typeof vi.fn>).mock.calls.filter(([name]) => name === cmd);

const navButton = (name: RegExp | string) =>
  within(screen.getByRole('navigation', { name: 'Main navigation' })).getByRole('button', { name });

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

afterEach(() => {
  vi.useRealTimers();
});

describe('start-up', () => {
  it('runs once under the development double mount and keeps one subscription', async () => {
    const { transport } = await start({}, true);
    expect(calls(transport, 'get_state')).toHaveLength(1);
    expect(calls(transport, 'get_prefs')).toHaveLength(1);
    await act(async () => transport.emit({ ...STATE, armed: 'drag' }));
    expect(screen.getByText('Armed & ready')).toBeTruthy();
  });

  it('shows the saved toggle key and stores the page once loaded, but not a clean form', async () => {
    window.localStorage.setItem('vorla-macro-draft', JSON.stringify(SAVED));
    await start();
    expect(screen.getByText('F8')).toBeTruthy();
    expect(window.localStorage.getItem('vorla-macro-draft')).toBeNull();
    expect(window.localStorage.getItem('vorla-macro-page')).toBe('home');
  });

  it.each([
    ['a clean form comes back as the settings in force', false],
    ['an unsaved form comes back as it was left', true],
  ])('after the settings file changed between two starts, %s', async (_name, unsaved) => {
    const before = { ...SAVED, drag: { ...SAVED.drag, triggerKey: 'g' } };
    const first = await start({ get_state: { value: readyStatus(before) } });
    fireEvent.click(navButton('Drag macro'));
    if (unsaved) {
      fireEvent.change(screen.getByLabelText('Drag delay milliseconds'), { target: { value: '99' } });
    }
    first.view.unmount();

    // The player edits the file: the engine now holds K.
    await start({ get_state: { value: readyStatus({ ...before, drag: { ...before.drag, triggerKey: 'k' } }) } });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Drag macro.');
    const trigger = screen.getByRole('combobox', { name: 'Trigger key' }) as HTMLSelectElement;
    const delay = screen.getByLabelText('Drag delay milliseconds') as HTMLInputElement;
    if (unsaved) {
      expect([trigger.value, delay.value]).toEqual(['g', '99']);
      expect(screen.getByText('You have unsaved changes')).toBeTruthy();
      expect(button('Arm macro').disabled).toBe(true);
    } else {
      expect([trigger.value, delay.value]).toEqual(['k', '4']);
      expect(screen.queryByText('You have unsaved changes')).toBeNull();
      expect(button('Arm macro').disabled).toBe(false);
    }
  });

  it.each([
    ['an empty drag block', { ...copy(PAGE_DEFAULTS), drag: {} }],
    ['a duration as text', { ...copy(PAGE_DEFAULTS), double: { ...PAGE_DEFAULTS.double, keyHoldMs: '10' } }],
    ['version 1', { ...copy(PAGE_DEFAULTS), version: 1 }],
    ['a list', [1, 2, 3]],
  ])('ignores a stored draft with %s and shows the macro page', async (_name, draft) => {
    window.localStorage.setItem('vorla-macro-draft', JSON.stringify(draft));
    window.localStorage.setItem('vorla-macro-page', 'drag');
    await start();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Drag macro.');
    expect(screen.getByText('All macro settings saved')).toBeTruthy();
    expect(window.localStorage.getItem('vorla-macro-draft')).toBeNull();
  });

  it('restores a whole stored draft as unsaved changes, and an unknown page as home', async () => {
    window.localStorage.setItem('vorla-macro-draft', JSON.stringify({ ...SAVED, toggleKey: 'f9' }));
    window.localStorage.setItem('vorla-macro-page', 'constructor');
    await start();
    expect(navButton('Home').getAttribute('aria-current')).toBe('page');
    fireEvent.click(navButton('Drag macro'));
    expect(screen.getByText('You have unsaved changes')).toBeTruthy();
  });

  it.each([
    ['get_state rejects', { get_state: { reject: 'engine gone' } }, 'engine gone'],
    ['get_state gives no settings', { get_state: { value: { ready: true } } }, 'Could not load macro settings.'],
    ['get_state gives broken settings', { get_state: { value: { ...STATE, config: { drag: {} } } } }, 'Could not load macro settings.'],
  ])('when %s: a toast, and nothing stored', async (_name, replies, text) => {
    await start(replies as never);
    expect(screen.getByRole('status').textContent).toContain(text);
    expect(window.localStorage.getItem('vorla-macro-draft')).toBeNull();
  });

  it.each([null, 'x', 42, { config: 5, armed: {}, error: 7, lastRun: { durationMs: 'x' } }])(
    'a pushed payload %j leaves the page working',
    async (payload) => {
      const { transport } = await start();
      await act(async () => transport.emit(payload));
      fireEvent.click(navButton(/Double edit/));
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Double edit.');
    },
  );
});

const switches = () => screen.getAllByRole('switch') as HTMLButtonElement[];

describe('before the saved settings are read', () => {
  it('nothing saves, exports or replaces them; a failed read says why until Retry reads them', async () => {
    const { transport } = await start({ get_state: { reject: 'The engine is not running.' } }, false, ['get_state']);
    fireEvent.click(navButton('Drag macro'));
    fireEvent.change(screen.getByLabelText('Drag delay milliseconds'), { target: { value: '99' } });
    expect(screen.getByText('Loading macro settings…')).toBeTruthy();
    expect(screen.queryByText('All macro settings saved')).toBeNull();
    for (const name of ['Save settings', 'Discard', 'Arm macro']) expect(button(name).disabled).toBe(true);
    fireEvent.click(navButton('Settings'));
    for (const name of ['Save controls', 'Export settings', 'Import settings', 'Load default macros']) {
      expect(button(name).disabled).toBe(true);
    }

    await act(async () => {
      transport.release('get_state');
      await flush();
    });
    expect(screen.getByRole('alert').textContent).toContain('The engine is not running.');
    expect(screen.getByText('The engine is not running.', { selector: '.panel-footer span' })).toBeTruthy();
    expect(button('Save controls').disabled).toBe(true);
    expect(button('Export settings').disabled).toBe(true);

    transport.replies.get_state = { value: STATE };
    await act(async () => {
      fireEvent.click(button('Retry'));
      await flush();
    });
    expect(calls(transport, 'get_state')).toHaveLength(2);
    expect(calls(transport, 'get_prefs')).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
    // The edit made meanwhile stays; the rest is the saved settings.
    expect(JSON.parse(window.localStorage.getItem('vorla-macro-draft') ?? 'null')).toEqual({
      ...SAVED,
      drag: { ...SAVED.drag, delayMs: 99 },
    });
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    expect(button('Save controls').disabled).toBe(false);
    expect(calls(transport, 'apply_config')).toHaveLength(0);
  });

  it('a failed read of the preferences keeps the switches off, not the settings, and is read again when shown', async () => {
    const { transport } = await start({ get_prefs: { reject: 'Preferences file unreadable.' } });
    expect(screen.getByRole('alert').textContent).toContain('Preferences file unreadable.');
    fireEvent.click(navButton('Settings'));
    expect(screen.getByText('Controls saved')).toBeTruthy();
    expect(button('Export settings').disabled).toBe(false);
    for (const row of switches()) expect(row.disabled).toBe(true);

    transport.replies.get_prefs = { value: { ...PREFS, startMinimized: true } };
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
      await flush();
    });
    expect(calls(transport, 'get_state')).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
    for (const row of switches()) expect(row.disabled).toBe(false);
    expect(screen.getByRole('switch', { name: /Start minimized/ }).getAttribute('aria-checked')).toBe('true');
  });

  it('takes the state when its answer arrives, so a later pushed state is not overwritten', async () => {
    const { transport } = await start({}, false, ['get_prefs']);
    expect(screen.getByText('F8')).toBeTruthy();
    await act(async () => transport.emit({ ...STATE, armed: 'drag' }));
    await act(async () => {
      transport.release('get_prefs');
      await flush();
    });
    expect(screen.getByText('Armed & ready')).toBeTruthy();
  });
});

describe('actions in flight', () => {
  it('a finished Stop all does not free Save while a save is pending', async () => {
    const { transport } = await start({ apply_config: { value: STATE } });
    fireEvent.click(navButton('Drag macro'));
    fireEvent.change(screen.getByLabelText('Drag delay milliseconds'), { target: { value: '12' } });
    transport.hold('apply_config');
    await act(async () => {
      fireEvent.click(button('Save settings'));
      await flush();
    });
    await act(async () => {
      fireEvent.click(button('Stop all'));
      await flush();
    });
    expect(calls(transport, 'stop_macro')).toHaveLength(1);
    expect(button('Save settings').disabled).toBe(true);
    fireEvent.click(button('Save settings'));
    expect(calls(transport, 'apply_config')).toHaveLength(1);
    await act(async () => {
      transport.release('apply_config');
      await flush();
    });
    expect(screen.getByRole('status').textContent).toContain('Settings saved. Macro is disarmed.');
  });
});

describe('toast', () => {
  it('stays 6500 ms from its own appearance; the same text again changes nothing', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const transport = fakeTransport({
      get_state: { value: STATE },
      get_prefs: { value: PREFS },
      stop_macro: { reject: 'first' },
    });
    render(<AppShell api={createApi(transport)} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    const stopAll = screen.getByRole('button', { name: 'Stop all' });
    await act(async () => {
      fireEvent.click(stopAll);
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(screen.getByRole('status').textContent).toContain('first');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    // The same text again: the first clear still stands.
    await act(async () => {
      fireEvent.click(stopAll);
      await vi.advanceTimersByTimeAsync(10);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(TOAST_MS - 3000);
    });
    expect(screen.queryByRole('status')).toBeNull();

    transport.replies.stop_macro = { reject: 'second' };
    await act(async () => {
      fireEvent.click(stopAll);
      await vi.advanceTimersByTimeAsync(10);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4000);
    });
    transport.replies.stop_macro = { reject: 'third' };
    await act(async () => {
      fireEvent.click(stopAll);
      await vi.advanceTimersByTimeAsync(10);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(TOAST_MS - 100);
    });
    expect(screen.getByRole('status').textContent).toContain('third');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('appearance storage', () => {
  it('shows the banner when the appearance cannot be stored', async () => {
    const real = window.localStorage;
    const refusing = {
      getItem: (key: string) => real.getItem(key),
      setItem: () => {
        throw new Error('quota');
      },
    };
    Object.defineProperty(window, 'localStorage', { value: refusing, configurable: true });
    try {
      await start();
      expect(screen.getByText('Theme is previewing, but could not be saved on this PC.')).toBeTruthy();
    } finally {
      Object.defineProperty(window, 'localStorage', { value: real, configurable: true });
    }
  });
});

describe('theme', () => {
  it('sets the stored theme on the shell and its colours on the document root', async () => {
    window.localStorage.setItem(
      'vorla-macro-appearance-v2',
      JSON.stringify({ themeKey: 'neon', customTheme: null, useCustomTheme: false, compact: true, reduceMotion: true }),
    );
    const { view } = await start();
    const shell = view.container.querySelector('.app-shell') as HTMLElement;
    expect(shell.className).toBe('app-shell compact reduce-motion');
    expect(shell.style.getPropertyValue('--theme-accent')).toBe('#BEF264');
    expect(shell.style.getPropertyValue('--page-bg')).toBe('radial-gradient(circle at top left, #192415, #090F0B)');
    expect(document.documentElement.style.getPropertyValue('--theme-accent')).toBe('#BEF264');
    expect(document.documentElement.style.getPropertyValue('--page-bg')).toBe('');
  });
});
