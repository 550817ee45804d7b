// Serves the built page to Chromium and puts a fake shell transport in front of it.
//
// The fake is a small in-page engine: it answers the program's commands from its own state,
// records every call, and lets a test push "macro-status" events, make a command reject or
// answer a fixed value, or hold a command's answer until the test releases it.

import { test as base, expect, type Page } from '@playwright/test';
import { readFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(here, '../../dist');
export const ARTIFACTS = resolve(here, '../../../build/page-screenshots');
export const ORIGIN = 'http://vorla.test';
// The window's policy, less the shell's own protocols.
const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

export interface FakeOptions {
  // Leave the shell out: the page runs in preview mode.
  preview?: boolean;
  // Members merged over the fake engine's starting state.
  state?: Record<string, unknown>;
  prefs?: unknown;
  // Local storage entries set before the page's script runs.
  storage?: Record<string, string>;
  // Commands that reject with this text from the start.
  reject?: Record<string, string>;
  // Commands that answer this value from the start.
  answer?: Record<string, unknown>;
  // Commands whose answers wait from the start until the test releases them.
  hold?: string[];
}

export const DEFAULTS = {
  version: 2,
  selectedMode: 'drag',
  toggleKey: 'insert',
  drag: { triggerKey: 'f', dragKey: 'left', scrollDir: 'down', delayMs: 4, settleMs: 15 },
  double: {
    triggerKey: 'v',
    editKey: 'f',
    selectKey: 'left',
    confirmKey: 'f',
    confirmMode: 'release',
    keyHoldMs: 10,
    editDelayMs: 35,
    selectHoldMs: 30,
    confirmDelayMs: 15,
    betweenEditsMs: 70,
    cooldownMs: 150,
    maxLatenessMs: 25,
    repeatWhileHeld: false,
  },
};

// Runs in the page before its own script.
function installFake(options: FakeOptions & { defaults: unknown }) {
  const w = window as unknown as Record<string, unknown>;
  for (const [key, value] of Object.entries(options.storage ?? {})) {
    window.localStorage.setItem(key, value);
  }
  if (options.preview) return;
  const clone = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
  const state: Record<string, unknown> = {
    config: clone(options.defaults),
    armed: null,
    running: false,
    ready: true,
    error: '',
    warning: '',
    lastRun: null,
    focused: true,
    ...(options.state ?? {}),
  };
  let prefs: unknown = options.prefs ?? {
    minimizeToTray: true,
    startMinimized: false,
    launchOnStartup: false,
    releaseUiInTray: true,
  };
  const calls: { cmd: string; args: unknown }[] = [];
  const rejects: Record<string, string> = { ...(options.reject ?? {}) };
  const answers: Record<string, unknown> = { ...(options.answer ?? {}) };
  const held: Record<string, (() => void)[]> = {};
  const holding = new Set<string>(options.hold ?? []);
  const handlers = new Map<number, (payload: unknown) => void>();
  let nextHandler = 1;

  const snapshot = () => clone(state);
  const push = (payload: unknown) => {
    for (const handler of [...handlers.values()]) handler(clone(payload));
  };
  const run = (cmd: string, args: Record<string, unknown>): unknown => {
    if (cmd in rejects) throw rejects[cmd];
    if (cmd in answers) return clone(answers[cmd]);
    switch (cmd) {
      case 'get_state':
        return snapshot();
      case 'get_prefs':
        return clone(prefs);
      case 'get_defaults':
        return clone(options.defaults);
      case 'apply_config':
        state.config = clone(args.config);
        state.armed = null;
        state.error = '';
        state.warning = '';
        push(snapshot());
        return snapshot();
      case 'toggle_macro': {
        const mode = args.mode as string;
        (state.config as Record<string, unknown>).selectedMode = mode;
        state.armed = state.armed === mode ? null : mode;
        return snapshot();
      }
      case 'stop_macro':
        state.armed = null;
        state.running = false;
        return snapshot();
      case 'dry_run':
        return snapshot();
      case 'set_pref':
        prefs = { ...(prefs as object), [args.key as string]: args.value };
        return null;
      default:
        return null;
    }
  };

  w.__VORLA_SHELL__ = {
    marker: 'vorla-shell-1',
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args: clone(args ?? {}) });
      return new Promise((resolvePromise, rejectPromise) => {
        const settle = () => {
          try {
            resolvePromise(run(cmd, args ?? {}));
          } catch (reason) {
            rejectPromise(reason);
          }
        };
        if (holding.has(cmd)) (held[cmd] ??= []).push(settle);
        else setTimeout(settle, 5);
      });
    },
    listen(event: string, handler: (payload: unknown) => void) {
      calls.push({ cmd: `listen:${event}`, args: {} });
      const id = nextHandler++;
      if (event === 'macro-status') handlers.set(id, handler);
      return Promise.resolve(() => {
        handlers.delete(id);
      });
    },
  };
  w.__fake = {
    calls,
    state,
    push,
    pushState(change: Record<string, unknown>) {
      Object.assign(state, change);
      push(snapshot());
    },
    setState(change: Record<string, unknown>) {
      Object.assign(state, change);
    },
    reject(cmd: string, text: string) {
      rejects[cmd] = text;
    },
    answer(cmd: string, value: unknown) {
      answers[cmd] = value;
    },
    clear(cmd: string) {
      delete rejects[cmd];
      delete answers[cmd];
    },
    hold(cmd: string) {
      holding.add(cmd);
    },
    release(cmd: string) {
      holding.delete(cmd);
      for (const settle of held[cmd] ?? []) settle();
      held[cmd] = [];
    },
    listeners: () => handlers.size,
  };
}

async function serve(page: Page) {
  if (!existsSync(join(DIST, 'index.html'))) {
    throw new Error(`The page is not built: ${DIST}/index.html is missing (npm run build).`);
  }
  await page.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    const path = url.pathname === '/' ? '/index.html' : url.pathname;
    const file = normalize(join(DIST, decodeURIComponent(path)));
    if (!file.startsWith(DIST) || !existsSync(file)) {
      await route.fulfill({ status: 404, body: 'not found' });
      return;
    }
    await route.fulfill({
      status: 200,
      headers: extname(file) === '.html' ? { 'Content-Security-Policy': CSP } : {},
      contentType: TYPES[extname(file)] ?? 'application/octet-stream',
      body: readFileSync(file),
    });
  });
}

export async function openPage(page: Page, options: FakeOptions = {}) {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await serve(page);
  await page.addInitScript(installFake, { ...options, defaults: DEFAULTS });
  await page.goto(`${ORIGIN}/index.html`);
  await expect(page.locator('.app-shell')).toBeVisible();
  return { errors };
}

// Calls the fake records, by command name.
export async function callsOf(page: Page, cmd: string) {
  return page.evaluate(
    (name) =>
      ((window as unknown as { __fake: { calls: { cmd: string; args: unknown }[] } }).__fake.calls ?? [])
        .filter((call) => call.cmd === name)
        .map((call) => call.args),
    cmd,
  );
}

// The fake's controls, for page.evaluate.
export type FakeControls = {
  calls: { cmd: string; args: any }[];
  state: Record<string, any>;
  push(payload: unknown): void;
  pushState(change: Record<string, unknown>): void;
  setState(change: Record<string, unknown>): void;
  reject(cmd: string, text: string): void;
  answer(cmd: string, value: unknown): void;
  clear(cmd: string): void;
  hold(cmd: string): void;
  release(cmd: string): void;
  listeners(): number;
};

export async function keepScreenshot(page: Page, name: string) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, name), fullPage: false });
}

export const test = base;
export { expect };
