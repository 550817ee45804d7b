// The page's root: the state every page shares, its start-up, and the frame around the
// pages (title bar, sidebar, banners, footer, notification).

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  Activity,
  ChevronRight,
  Home,
  Info,
  Layers3,
  Minus,
  MousePointer2,
  Palette,
  Settings,
  ShieldCheck,
  Square,
  X,
} from 'lucide-react';
import type { Api, ApiResult } from './api';
import {
  activeTheme,
  APPEARANCE_STORAGE_KEY,
  loadStoredAppearance,
  themeVariables,
  type Appearance,
} from './appearance';
import {
  DEFAULT_PREFS,
  INITIAL_STATUS,
  isConfig,
  isDirty,
  isPageName,
  keepEdits,
  PAGE_DEFAULTS,
  readPrefs,
  readStatus,
  readStoredDraft,
  type Config,
  type MacroStatus,
  type PageName,
  type Prefs,
} from './config';
import { keyLabel } from './keys';
import { MacroPage } from './pages/MacroPage';
import { HomePage } from './pages/HomePage';
import { AppearancePage } from './pages/AppearancePage';
import { SettingsPage } from './pages/SettingsPage';
import { useTutorial } from './pages/Tutorial';
import type { FormUpdate, ShellControls } from './shell';
import { rejectionText } from './transport';

export const DRAFT_STORAGE_KEY = 'vorla-macro-draft';
export const PAGE_STORAGE_KEY = 'vorla-macro-page';
export const TOAST_MS = 6500;

const APPEARANCE_SAVE_ERROR = 'Theme is previewing, but could not be saved on this PC.';
const SETTINGS_LOADING = 'Loading macro settings…';
const SETTINGS_LOAD_FAILED = 'Could not load macro settings.';
const PREFS_LOAD_FAILED = 'Could not load preferences.';

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function readStored(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// False when the storage is missing or refuses the write.
function writeStored(key: string, value: string): boolean {
  try {
    const storage = pageStorage();
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function removeStored(key: string): void {
  try {
    pageStorage()?.removeItem(key);
  } catch {
    // ignored, as a failed write is
  }
}

const NAV_ITEMS: { page: PageName; label: string; Icon: typeof Home }[] = [
  { page: 'home', label: 'Home', Icon: Home },
  { page: 'drag', label: 'Drag macro', Icon: MousePointer2 },
  { page: 'double', label: 'Double edit', Icon: Layers3 },
  { page: 'appearance', label: 'Appearance', Icon: Palette },
  { page: 'settings', label: 'Settings', Icon: Settings },
];

export function engineText(status: MacroStatus, preview: boolean): string {
  if (preview) return 'Desktop preview';
  if (!status.ready) return 'Starting…';
  if (status.armed === null) return 'Standing by';
  if (status.running) return 'Running sequence';
  return 'Armed & ready';
}

export function selectionText(status: MacroStatus): string {
  if (status.armed === 'drag') return 'Drag macro selected';
  if (status.armed === 'double') return 'Double edit selected';
  return 'Choose a macro to get started';
}

interface AppShellProps {
  // The bridge as read once at load; null in preview mode.
  api: Api | null;
}

export function AppShell({ api }: AppShellProps) {
  const preview = api === null;
  const [page, setPage] = useState<PageName>('home');
  const [macroStatus, setMacroStatus] = useState<MacroStatus>(INITIAL_STATUS);
  const [form, setForm] = useState<Config>(PAGE_DEFAULTS);
  const [appearance, setAppearance] = useState<Appearance>(() =>
    loadStoredAppearance(pageStorage()),
  );
  const [prefs, setPrefs] = useState<Prefs>(DEFAULT_PREFS);
  const [toast, setToast] = useState('');
  // Actions in flight: the buttons that respect `busy` stay off until every one has ended.
  const [actions, setActions] = useState(0);
  const busy = actions > 0;
  const [appearanceSaveError, setAppearanceSaveError] = useState('');
  // The saved settings and the preferences have been read. Until then nothing may save or
  // export them (the form and the switches still hold the page's defaults).
  const [loaded, setLoaded] = useState(false);
  const [prefsLoaded, setPrefsLoaded] = useState(false);
  // Why the last read of the settings or of the preferences failed; empty: it did not.
  const [settingsLoadError, setSettingsLoadError] = useState('');
  const [prefsLoadError, setPrefsLoadError] = useState('');
  // The user has moved to a page: a late read no longer picks the page.
  const navigated = useRef(false);

  const theme = useMemo(() => activeTheme(appearance), [appearance]);
  const themeStyle = useMemo(() => themeVariables(theme), [theme]);
  const dirty = isDirty(form, macroStatus.config);

  const adoptStatus = useCallback((payload: unknown) => {
    setMacroStatus((previous) => readStatus(payload, previous) ?? previous);
  }, []);

  // The pushed state. Its own effect, so that a development double mount ends and renews
  // the subscription without repeating the start-up read below.
  useEffect(() => {
    if (!api) return undefined;
    return api.onMacroStatus(adoptStatus);
  }, [api, adoptStatus]);

  // The start-up read of the saved settings and of the preferences. Each answer is applied
  // when it arrives; a read that failed is made again by `readStartup` (the "Retry" button,
  // or the page being shown again), one that succeeded never.
  const reads = useRef<Record<'settings' | 'prefs', 'idle' | 'reading' | 'done'>>({
    settings: 'idle',
    prefs: 'idle',
  });
  const readStartup = useCallback(() => {
    if (!api) return;
    const progress = reads.current;
    if (progress.settings === 'idle') {
      progress.settings = 'reading';
      setSettingsLoadError('');
      void api.getState().then((state) => {
        if (state.ok && isConfig(state.config)) {
          progress.settings = 'done';
          setMacroStatus((previous) => readStatus(state, previous) ?? previous);
          const saved = readStoredDraft(readStored(DRAFT_STORAGE_KEY)) ?? state.config;
          // Fields the user already changed keep their values.
          setForm((current) => keepEdits(PAGE_DEFAULTS, current, saved));
          if (!navigated.current) {
            const storedPage = readStored(PAGE_STORAGE_KEY);
            setPage(isPageName(storedPage) ? storedPage : 'home');
          }
          setLoaded(true);
        } else {
          progress.settings = 'idle';
          const error = typeof state.error === 'string' ? state.error : '';
          setSettingsLoadError(error || SETTINGS_LOAD_FAILED);
          setToast(error || SETTINGS_LOAD_FAILED);
        }
      });
    }
    if (progress.prefs === 'idle') {
      progress.prefs = 'reading';
      setPrefsLoadError('');
      api.getPrefs().then(
        (value) => {
          progress.prefs = 'done';
          setPrefs(readPrefs(value));
          setPrefsLoaded(true);
        },
        (reason: unknown) => {
          progress.prefs = 'idle';
          const error = rejectionText(reason);
          setPrefsLoadError(error || PREFS_LOAD_FAILED);
          setToast(error || PREFS_LOAD_FAILED);
        },
      );
    }
  }, [api]);

  const started = useRef(false);
  useEffect(() => {
    if (!api || started.current) return;
    started.current = true;
    readStartup();
  }, [api, readStartup]);

  // A read that failed is tried again when the window is shown or focused again.
  useEffect(() => {
    if (!api) return undefined;
    const again = () => {
      if (document.visibilityState !== 'hidden') readStartup();
    };
    document.addEventListener('visibilitychange', again);
    window.addEventListener('focus', again);
    return () => {
      document.removeEventListener('visibilitychange', again);
      window.removeEventListener('focus', again);
    };
  }, [api, readStartup]);

  useEffect(() => {
    setAppearanceSaveError(
      writeStored(APPEARANCE_STORAGE_KEY, JSON.stringify(appearance)) ? '' : APPEARANCE_SAVE_ERROR,
    );
  }, [appearance]);

  useEffect(() => {
    try {
      window.scrollTo(0, 0);
    } catch {
      // nothing to scroll
    }
  }, [page]);

  // The form is kept for the next start only while it holds unsaved edits: a clean form comes
  // back as whatever settings are in force then, even when the file was changed meanwhile.
  useEffect(() => {
    if (!loaded) return;
    if (dirty) writeStored(DRAFT_STORAGE_KEY, JSON.stringify(form));
    else removeStored(DRAFT_STORAGE_KEY);
    writeStored(PAGE_STORAGE_KEY, page);
  }, [form, page, loaded, dirty]);

  // The document's own scroll bar lies outside the app shell: it reads the colours there.
  useEffect(() => {
    const root = document.documentElement;
    for (const [name, value] of Object.entries(themeStyle)) {
      if (name.startsWith('--theme-')) root.style.setProperty(name, value);
    }
  }, [themeStyle]);

  useEffect(() => {
    if (!toast) return undefined;
    const timer = window.setTimeout(() => setToast(''), TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [toast]);

  const showToast = useCallback((text: string) => setToast(text), []);

  const applyResult = useCallback((result: ApiResult) => {
    if (!result.ok) {
      throw new Error(result.error || 'The change could not be applied.');
    }
    if (isConfig(result.config)) {
      setMacroStatus((previous) => readStatus(result, previous) ?? previous);
    }
  }, []);

  const runBusy = useCallback(async (action: () => Promise<unknown>) => {
    setActions((count) => count + 1);
    try {
      await action();
    } catch (reason) {
      setToast(rejectionText(reason));
    } finally {
      setActions((count) => count - 1);
    }
  }, []);

  const saveSettings = useCallback(async () => {
    if (!api || !loaded) return;
    const sent = form;
    const result = await api.applyConfig(sent);
    applyResult(result);
    // Edits made while the save was on its way stay in the form.
    if (result.ok && isConfig(result.config)) {
      const saved = result.config;
      setForm((current) => keepEdits(sent, current, saved));
    }
    setToast('Settings saved. Macro is disarmed.');
  }, [api, form, loaded, applyResult]);

  const updateForm = useCallback((update: FormUpdate) => {
    setForm((current) => {
      if ('config' in update) {
        return update.since ? keepEdits(update.since, current, update.config) : update.config;
      }
      if ('drag' in update) return { ...current, drag: { ...current.drag, ...update.drag } };
      if ('double' in update)
        return { ...current, double: { ...current.double, ...update.double } };
      return { ...current, toggleKey: update.toggleKey };
    });
  }, []);

  const updatePrefs = useCallback(
    (change: Partial<Prefs>) => setPrefs((current) => ({ ...current, ...change })),
    [],
  );
  const updateAppearance = useCallback(
    (change: Partial<Appearance>) => setAppearance((current) => ({ ...current, ...change })),
    [],
  );

  const navigate = useCallback((next: PageName) => {
    navigated.current = true;
    setPage(next);
  }, []);
  const tutorial = useTutorial(navigate);

  const controls: ShellControls = {
    api,
    preview,
    page,
    navigate,
    macroStatus,
    form,
    dirty,
    busy,
    settingsPending: !preview && !loaded,
    settingsStatus: settingsLoadError || SETTINGS_LOADING,
    prefsPending: !preview && !prefsLoaded,
    prefs,
    appearance,
    theme,
    updateForm,
    updatePrefs,
    updateAppearance,
    showToast,
    runBusy,
    applyResult,
    saveSettings,
  };

  const stopAll = () => {
    if (!api) return;
    void runBusy(async () => applyResult(await api.stopMacro()));
  };

  const banner = macroStatus.error || macroStatus.warning;
  const loadError = settingsLoadError || prefsLoadError;
  const shellClass = [
    'app-shell',
    appearance.compact && 'compact',
    appearance.reduceMotion && 'reduce-motion',
    tutorial.open && 'tutorial-open',
  ]
    .filter(Boolean)
    .join(' ');

  let content;
  if (page === 'home') {
    content = <HomePage navigate={navigate} startTutorial={tutorial.start} showToast={showToast} />;
  } else if (page === 'drag' || page === 'double') {
    content = <MacroPage shell={controls} />;
  } else if (page === 'appearance') {
    content = <AppearancePage shell={controls} />;
  } else {
    content = <SettingsPage shell={controls} />;
  }

  return (
    <div className={shellClass} style={themeStyle}>
      {/* The shell's script moves the window from a press on the drag region. */}
      <div className="titlebar" data-vorla-drag-region="">
        <span data-vorla-drag-region="">
          <span className="title-dot" />
          VORLA / MACRO
        </span>
        <div>
          <button type="button" aria-label="Minimize" onClick={() => api?.minimize()}>
            <Minus size={15} />
          </button>
          <button type="button" aria-label="Maximize" onClick={() => api?.maximize()}>
            <Square size={12} />
          </button>
          <button
            type="button"
            aria-label="Quit app"
            className="close-window"
            onClick={() => api?.close()}
          >
            <X size={16} />
          </button>
        </div>
      </div>

      <aside className="sidebar">
        <div className="brand">
          <div className="logo">Vo</div>
          <div>
            <strong>
              Vorla <span>Macro</span>
            </strong>
            <small>YOUR INPUT. YOUR CONTROL.</small>
          </div>
        </div>
        <div className="nav-label">WORKSPACE</div>
        <nav aria-label="Main navigation">
          {NAV_ITEMS.map(({ page: target, label, Icon }) => (
            <button
              key={target}
              type="button"
              data-tour={`nav-${target}`}
              className={page === target ? 'selected' : undefined}
              aria-current={page === target ? 'page' : undefined}
              onClick={() => navigate(target)}
            >
              <Icon size={18} />
              <span>{label}</span>
              {target === 'double' && <small className="new-label">NEW</small>}
              {page === target && <ChevronRight size={14} />}
            </button>
          ))}
        </nav>
        <div className="sidebar-card">
          <div className="card-eyebrow">
            <Activity size={14} /> NATIVE ENGINE{' '}
            <span className={macroStatus.ready ? 'dot ready' : 'dot'} />
          </div>
          <strong>{engineText(macroStatus, preview)}</strong>
          <small>{selectionText(macroStatus)}</small>
          <div className="engine-line">
            <span>Toggle selected macro</span>
            <kbd>{keyLabel(macroStatus.config.toggleKey)}</kbd>
          </div>
          <div className="engine-line">
            <span>Emergency stop</span>
            <kbd>Esc</kbd>
          </div>
        </div>
        <div className="sidebar-bottom">
          <ShieldCheck size={16} />
          <span>
            One macro at a time
            <small>Always starts disarmed</small>
          </span>
          <small>v2.0.1</small>
        </div>
      </aside>

      <main>
        {preview && (
          <div className="banner">
            <Info size={16} />
            UI preview. Launch the desktop app to use the macros.
          </div>
        )}
        {banner && (
          <div className="banner error" role="alert">
            <Info size={16} />
            {banner}
          </div>
        )}
        {loadError && (
          <div className="banner error load-error" role="alert">
            <Info size={16} />
            <span>{loadError}</span>
            <button type="button" className="secondary" onClick={readStartup}>
              Retry
            </button>
          </div>
        )}
        {appearanceSaveError && (
          <div className="banner error" role="alert">
            {appearanceSaveError}
          </div>
        )}
        {content}
        <footer className="page-footer">
          <span>VORLA MACRO</span>
          <span>Built around your rhythm.</span>
          <button type="button" onClick={stopAll}>
            <Square size={11} />
            Stop all
          </button>
        </footer>
      </main>

      {tutorial.overlay}

      {toast && (
        <div className="toast" role="status">
          <Info size={18} />
          <span>{toast}</span>
          <button type="button" aria-label="Dismiss notification" onClick={() => setToast('')}>
            <X size={15} />
          </button>
        </div>
      )}
    </div>
  );
}
