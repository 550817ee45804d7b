import { describe, expect, it } from 'vitest';
import {
  INITIAL_STATUS,
  isConfig,
  isDirty,
  keepEdits,
  PAGE_DEFAULTS,
  type Config,
  readPrefs,
  readStatus,
  readStoredDraft,
} from '../../src/config';
import { formatFigure, runStatusText, sequenceLength } from '../../src/timing';

const copy = <T,>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

describe('stored draft', () => {
  const valid = JSON.stringify(PAGE_DEFAULTS);
  const variant = (change: (c: any) => void) => {
    const c = copy(PAGE_DEFAULTS) as any;
    change(c);
    return JSON.stringify(c);
  };
  it.each<[string, string | null, boolean]>([
    ['the defaults', valid, true],
    ['nothing stored', null, false],
    ['not JSON', '{"version":2,', false],
    ['JSON null', 'null', false],
    ['an array', '[2,"drag"]', false],
    ['version 1', variant((c) => (c.version = 1)), false],
    ['version "2"', variant((c) => (c.version = '2')), false],
    ['no double block', variant((c) => delete c.double), false],
    ['an empty drag block', variant((c) => (c.drag = {})), false],
    ['a drag block that is an array', variant((c) => (c.drag = ['f', 'left'])), false],
    ['a number as text', variant((c) => (c.drag.delayMs = '4')), false],
    ['a null duration', variant((c) => (c.double.keyHoldMs = null)), false],
    ['a key that is a number', variant((c) => (c.double.editKey = 5)), false],
    ['a missing member', variant((c) => delete c.double.repeatWhileHeld), false],
    ['repeat as 0', variant((c) => (c.double.repeatWhileHeld = 0)), false],
    ['a mode that is null', variant((c) => (c.selectedMode = null)), false],
    ['a huge number', variant((c) => (c.drag.delayMs = 1e308)), true],
    ['an overflowing number', valid.replace('"delayMs":4', '"delayMs":1e999'), false],
    ['edits of any value', variant((c) => (c.drag.triggerKey = 'unknown-key')), true],
  ])('%s', (_name, text, restored) => {
    expect(readStoredDraft(text) !== null).toBe(restored);
  });

  it('PAGE_DEFAULTS is a whole settings document', () => {
    expect(isConfig(PAGE_DEFAULTS)).toBe(true);
  });
});

describe('dirty', () => {
  it.each<[string, (c: any) => any, boolean]>([
    ['the same values', (c) => c, false],
    ['one changed value', (c) => ({ ...c, drag: { ...c.drag, delayMs: 5 } }), true],
    [
      'the same values in another key order',
      (c) => ({ toggleKey: c.toggleKey, version: c.version, selectedMode: c.selectedMode, drag: c.drag, double: c.double }),
      true,
    ],
    ['a number typed with decimals', (c) => ({ ...c, drag: { ...c.drag, delayMs: 4.0 } }), false],
  ])('%s', (_name, change, dirty) => {
    expect(isDirty(change(copy(PAGE_DEFAULTS)), PAGE_DEFAULTS)).toBe(dirty);
  });
});

describe('an answer laid over edits made while it was on its way', () => {
  const sent = copy(PAGE_DEFAULTS) as Config;
  // The native side's answer: normalised keys and one changed member of each level.
  const answer = { ...copy(sent), toggleKey: 'f8', drag: { ...sent.drag, dragKey: 'right' } } as Config;
  it.each<[string, (c: Config) => Config, Partial<Config>]>([
    ['no edit: the answer', (c) => c, {}],
    ['a block member edited', (c) => ({ ...c, drag: { ...c.drag, delayMs: 12 } }), { drag: { ...answer.drag, delayMs: 12 } }],
    ['the member the answer changed, edited', (c) => ({ ...c, drag: { ...c.drag, dragKey: 'middle' } }), { drag: { ...answer.drag, dragKey: 'middle' } }],
    ['a top member edited', (c) => ({ ...c, selectedMode: 'double' }), { selectedMode: 'double' }],
    ['edited and back again: the answer', (c) => ({ ...c, double: { ...c.double } }), {}],
  ])('%s', (_name, edit, kept) => {
    const merged = keepEdits(sent, edit(copy(sent)), answer);
    expect(merged).toEqual({ ...answer, ...kept });
    // The answer's order, so that an unchanged form compares clean against it.
    expect(Object.keys(merged)).toEqual(Object.keys(answer));
    expect(Object.keys(merged.double)).toEqual(Object.keys(answer.double));
  });

  it('keeps the members edited before the start-up read over the stored settings', () => {
    const edited = { ...copy(PAGE_DEFAULTS), double: { ...PAGE_DEFAULTS.double, keyHoldMs: 12 } } as Config;
    const stored = { ...copy(PAGE_DEFAULTS), toggleKey: 'f8', double: { ...PAGE_DEFAULTS.double, keyHoldMs: 20, cooldownMs: 300 } } as Config;
    const merged = keepEdits(PAGE_DEFAULTS, edited, stored);
    expect(merged.toggleKey).toBe('f8');
    expect(merged.double.keyHoldMs).toBe(12);
    expect(merged.double.cooldownMs).toBe(300);
  });
});

describe('engine state from outside', () => {
  const previous = { ...INITIAL_STATUS, config: copy(PAGE_DEFAULTS) };
  it.each([null, 'text', 3, [1, 2], undefined])('%j is not adopted', (payload) => {
    expect(readStatus(payload, previous)).toBeNull();
  });

  it('keeps the settings it had when the payload has none that are whole', () => {
    const status = readStatus({ config: { drag: {} }, armed: 'drag', ready: true }, previous);
    expect(status?.config).toBe(previous.config);
    expect(status?.armed).toBe('drag');
    expect(status?.ready).toBe(true);
  });

  it('gives every member its kind', () => {
    const status = readStatus(
      { armed: 'triple', running: 'yes', ready: 1, error: { text: 'x' }, warning: null, lastRun: 'x' },
      previous,
    );
    expect(status).toEqual({ ...previous, focused: true });
  });

  it('keeps a run report with missing or non-finite figures readable', () => {
    const status = readStatus(
      { lastRun: { status: 'late', dry: true, durationMs: null, samples: [{ at: 1, actual: null }, 5] } },
      previous,
    );
    expect(status?.lastRun).toEqual({
      status: 'late',
      dry: true,
      durationMs: null,
      maxLatenessMs: null,
      samples: [{ at: 1, actual: null, key: '', down: false }],
    });
  });

  it('takes preferences flag by flag', () => {
    expect(readPrefs({ minimizeToTray: false, startMinimized: 'yes', extra: true })).toEqual({
      minimizeToTray: false,
      startMinimized: false,
      launchOnStartup: false,
      releaseUiInTray: true,
    });
    expect(readPrefs(null).minimizeToTray).toBe(true);
  });
});

describe('run report figures', () => {
  it.each([
    [251.37, 1, '251.4'],
    [0.5, 2, '0.50'],
    [0, 1, '0.0'],
    [1234567.891, 1, '1234567.9'],
    [null, 1, '—'],
    [undefined, 2, '—'],
    [Number.NaN, 2, '—'],
    [Number.POSITIVE_INFINITY, 1, '—'],
    ['12', 1, '—'],
  ])('%j with %j decimals reads %j', (value, decimals, text) => {
    expect(formatFigure(value, decimals)).toBe(text);
  });

  it.each([
    ['complete', 'Completed', 'success-text'],
    ['late', 'Timing stopped', 'warning-text'],
    ['cancelled', 'Cancelled', 'warning-text'],
    ['', 'Cancelled', 'warning-text'],
  ])('status %j reads %j', (status, text, className) => {
    expect(runStatusText(status)).toEqual({ text, className });
  });

  it('plans 250 ms with the defaults and 270 ms with a confirm key', () => {
    expect(sequenceLength(PAGE_DEFAULTS.double)).toBe(250);
    expect(sequenceLength({ ...PAGE_DEFAULTS.double, confirmMode: 'key' })).toBe(270);
    expect(sequenceLength({ ...PAGE_DEFAULTS.double, keyHoldMs: 0 })).toBe(230);
  });
});
